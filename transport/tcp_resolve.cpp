// SPDX-License-Identifier: Apache-2.0
#include "tcp_resolve.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace prninfo::transport {
namespace {

// Resolves a host name within a deadline, although getaddrinfo itself takes none. ResolveHost
// first tries the name as a numeric address on the calling thread; failing that, a detached thread
// runs the lookup and the caller waits on the condition variable. The two share a Lookup through
// shared_ptr, so a thread that finishes after the caller gave up still writes to live memory. Its
// mutex guards the result fields, and finished is set last, once they are filled.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int code = 0;
    std::vector<ResolvedAddress> addresses;
};

std::string NumericText(const sockaddr* address, socklen_t length) {
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
        return "?";
    }
    // IPv6 text is bracketed, as in "[::1]", so that its colons stay apart from the text that
    // follows in messages.
    return address->sa_family == AF_INET6 ? "[" + std::string(host) + "]" : std::string(host);
}

// The system's lookup with these flags; its code, and the addresses it gave.
int LookUp(const std::string& host, const std::string& service, int flags,
           std::vector<ResolvedAddress>* addresses) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always a port number here, so no service name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // An address too large for the fixed storage is skipped, which keeps the copy below in
        // bounds.
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
        ResolvedAddress address;
        std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<socklen_t>(entry->ai_addrlen);
        address.family = entry->ai_family;
        address.text = NumericText(entry->ai_addr, address.length);
        addresses->push_back(address);
    }
    // The entries were copied, so the system's list can go before the return.
    if (found != nullptr) ::freeaddrinfo(found);
    return code;
}

void RunLookup(const std::shared_ptr<Lookup>& lookup, const std::string& host,
               const std::string& service) {
    std::vector<ResolvedAddress> addresses;
    // The slow call runs without the lock: a waiter must take the mutex again to return, even on a
    // timeout.
    const int code = LookUp(host, service, 0, &addresses);
    std::lock_guard<std::mutex> hold(lookup->mutex);
    lookup->code = code;
    lookup->addresses = std::move(addresses);
    lookup->finished = true;
    lookup->done.notify_all();
}

std::string LookupErrorText(int code) {
#if defined(_WIN32)
    return "error " + std::to_string(code);
#else
    return ::gai_strerror(code);
#endif
}

}  // namespace

Result<std::vector<ResolvedAddress>> ResolveHost(const std::string& host, uint16_t port,
                                                 Clock::time_point until) {
    // An address written as numbers asks no name service: it is read at once, with no thread
    // that a loaded machine may start too late.
    std::vector<ResolvedAddress> numeric;
    if (LookUp(host, std::to_string(port), AI_NUMERICHOST, &numeric) == 0 && !numeric.empty()) {
        return numeric;
    }
    auto lookup = std::make_shared<Lookup>();
    // The thread may outlive this call, so it holds its own copies of the strings and a share of
    // the Lookup.
    std::thread([lookup, host, service = std::to_string(port)] {
        try {
            RunLookup(lookup, host, service);
        } catch (...) {
            // An exception leaving a thread ends the process. It is turned into a finished, failed
            // lookup instead, which also wakes the waiter.
            std::lock_guard<std::mutex> hold(lookup->mutex);
            lookup->code = -1;
            lookup->finished = true;
            lookup->done.notify_all();
        }
    }).detach();
    std::unique_lock<std::mutex> hold(lookup->mutex);
    // The predicate covers spurious wakeups and a lookup that finished before the wait began.
    if (!lookup->done.wait_until(hold, until, [&] { return lookup->finished; })) {
        return Failure{"host \"" + host + "\" does not resolve: no answer in time"};
    }
    // A lookup that succeeds without a usable address is a failure too, so callers get at least
    // one address on success.
    if (lookup->code != 0 || lookup->addresses.empty()) {
        return Failure{"host \"" + host + "\" does not resolve: " +
                       (lookup->code == -1 ? "out of memory" : LookupErrorText(lookup->code))};
    }
    return lookup->addresses;
}

}  // namespace prninfo::transport
