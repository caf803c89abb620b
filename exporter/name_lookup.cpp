// SPDX-License-Identifier: Apache-2.0
#include "name_lookup.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "transport/socket_headers.h"

namespace prninfo::cli {
namespace {

// One question, held by both the waiting caller and the worker, so either may let go first. The
// host is fixed before queueing and read without the lock; the other fields are guarded by
// Shared's mutex.
struct Lookup {
    std::string host;
    bool done = false, abandoned = false;
    int code = 0;
    std::vector<IpAddress> addresses;
};

// Skips entries that cannot be turned into text or parsed, so the result may be empty although the
// lookup succeeded; Resolve reports that as "no address".
std::vector<IpAddress> Addresses(const addrinfo* found) {
    std::vector<IpAddress> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST] = {};
        // NI_NUMERICHOST keeps this a mere conversion; without it a reverse lookup could block
        // again.
        if (::getnameinfo(entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen), text,
                          sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        // A scoped IPv6 address keeps its scope in the text; the pattern check takes none.
        std::string numeric = text;
        // "fe80::1%eth0" becomes "fe80::1"; without a '%' the whole text is kept.
        numeric = numeric.substr(0, numeric.find('%'));
        if (auto address = IpAddress::Parse(numeric)) addresses.push_back(*address);
    }
    return addresses;
}

std::string ErrorText(int code) {
#if defined(_WIN32)
    return "error " + std::to_string(code);
#else
    return ::gai_strerror(code);
#endif
}

}  // namespace

// State that outlives NameLookup: each worker holds a shared_ptr to it, so one still stuck in the
// resolver finds it intact afterwards.
struct NameLookup::Shared {
    // At least one thread, or queued lookups would never be made. With max_waiting 0 every host
    // name is refused, while numeric addresses still pass.
    Shared(size_t t, size_t w) : threads(std::max<size_t>(t, 1)), max_waiting(w) {}

    const size_t threads, max_waiting;
    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<std::shared_ptr<Lookup>> waiting;
    size_t started = 0;
    bool stopping = false;

    static void Work(const std::shared_ptr<Shared>& shared) {
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->waiting.empty(); });
            // Stopping wins over queued work, which is then left undone.
            if (shared->stopping) return;
            auto lookup = shared->waiting.front();
            shared->waiting.pop_front();
            if (lookup->abandoned) continue;
            // getaddrinfo may block for long; holding the lock would stop callers from timing out
            // and other workers from starting.
            lock.unlock();
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            // One socket type, so that an address is not listed again for each type.
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int code = ::getaddrinfo(lookup->host.c_str(), nullptr, &hints, &found);
            std::vector<IpAddress> addresses =
                code == 0 ? Addresses(found) : std::vector<IpAddress>{};
            if (found != nullptr) ::freeaddrinfo(found);
            lock.lock();
            lookup->code = code;
            lookup->addresses = std::move(addresses);
            lookup->done = true;
            // Callers share this condition variable and each checks its own lookup, so all are
            // woken; notify_one could wake the wrong one.
            shared->done.notify_all();
        }
    }
};

NameLookup::NameLookup(size_t threads, size_t max_waiting)
    : shared_(std::make_shared<Shared>(threads, max_waiting)) {}

// Does not join, as a worker may be held in the resolver for an unknown time. Idle workers wake
// and end; busy ones end after their lookup.
NameLookup::~NameLookup() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake.notify_all();
}

Result<std::vector<IpAddress>> NameLookup::Resolve(const std::string& host,
                                                   Clock::time_point until) {
    if (auto address = IpAddress::Parse(host)) return std::vector<IpAddress>{*address};
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // Counts lookups not yet taken by a worker; those in progress do not fill the queue.
    if (shared_->waiting.size() >= shared_->max_waiting)
        return Failure{"host \"" + host + "\" not looked up: " +
                       std::to_string(shared_->max_waiting) + " lookups were waiting"};
    shared_->waiting.push_back(lookup);
    // Threads start on demand, one for each call that queues a name, until the limit is reached.
    // The count rises after a successful start, so a failed one is tried again by a later call.
    if (shared_->started < shared_->threads) {
        try {
            std::thread(Shared::Work, shared_).detach();
            ++shared_->started;
        } catch (const std::system_error&) {
            // Those running take it.
        }
    }
    shared_->wake.notify_one();
    // The wait releases the mutex, which lets the workers at the queue. The condition is checked
    // once more at the deadline, so an answer that is just in still counts.
    if (!shared_->done.wait_until(lock, until, [&] { return lookup->done; })) {
        // Not made if it has not started; its place in the queue is free again.
        lookup->abandoned = true;
        auto& waiting = shared_->waiting;
        // Finds nothing if a worker already took the lookup; that worker finishes it, and the
        // result is dropped with the last pointer.
        waiting.erase(std::remove(waiting.begin(), waiting.end(), lookup), waiting.end());
        return Failure{"host \"" + host + "\" does not resolve: no answer in time"};
    }
    if (lookup->code != 0)
        return Failure{"host \"" + host + "\" does not resolve: " + ErrorText(lookup->code)};
    if (lookup->addresses.empty())
        return Failure{"host \"" + host + "\" does not resolve: no address"};
    return std::move(lookup->addresses);
}

}  // namespace prninfo::cli
