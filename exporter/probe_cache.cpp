// SPDX-License-Identifier: Apache-2.0
#include "probe_cache.h"

#include <algorithm>
#include <exception>
#include <list>
#include <map>
#include <mutex>

namespace prninfo::cli {
namespace {

// The port is told a little before the answer is due, so that a poll that keeps to its deadline
// has closed the port and handed its report over in time.
constexpr std::chrono::milliseconds kCloseAllowance{100};
// Less than this left, and a poll would read nothing.
constexpr std::chrono::milliseconds kLeastTurn{50};

DeviceReport Unpolled(const std::string& uri, const std::string& why, bool deadline_passed) {
    DeviceReport report;
    report.uri = uri;
    report.transport = UriScheme(uri);
    report.open_error = why;
    report.deadline_passed = deadline_passed;
    return report;
}

}  // namespace

// Each target in kept has exactly one place in oldest, and both change together under the mutex.
// List iterators stay valid while other elements come and go, so an entry can hold its own place.
struct ProbeCache::Store {
    struct Entry {
        DeviceReading reading;
        Clock::time_point when;
        std::list<std::string>::iterator age;  // its place in oldest
    };

    // At least one, because with zero the loop in Keep would never end by size and would call
    // front() on an empty list.
    explicit Store(size_t most) : most(std::max<size_t>(most, 1)) {}

    // The reading with the last answer before it when it got none; the oldest go past `most`.
    DeviceReading Keep(const std::string& target, DeviceReading reading) {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = kept.find(target);
        if (found != kept.end()) {
            // A failed poll inherits the time of the last success, so it survives a whole run of
            // failures for as long as the target stays in the store.
            if (!reading.times.last_success)
                reading.times.last_success = found->second.reading.times.last_success;
            oldest.erase(found->second.age);
            kept.erase(found);
        }
        // The target's own old entry is gone by now, so polling a kept target again pushes out no
        // other. With room for two and A, B kept, a new C drops A.
        while (kept.size() >= most) {
            kept.erase(oldest.front());
            oldest.pop_front();
        }
        oldest.push_back(target);
        kept.emplace(target, Entry{reading, Clock::now(), std::prev(oldest.end())});
        return reading;
    }

    const size_t most;
    std::mutex mutex;
    std::map<std::string, Entry> kept;
    std::list<std::string> oldest;  // targets of kept, oldest first
};

ProbeCache::ProbeCache(PollCollector collector, ProbeLimits limits)
    : collector_(std::move(collector)),
      limits_(limits),
      store_(std::make_shared<Store>(limits.max_kept)),
      flights_(limits.max_polls) {}

std::optional<DeviceReading> ProbeCache::Kept(const std::string& target) {
    if (limits_.keep.count() <= 0) return std::nullopt;
    std::lock_guard<std::mutex> lock(store_->mutex);
    auto found = store_->kept.find(target);
    // An expired reading is not erased: Keep still takes the last success from it.
    if (found == store_->kept.end() || Clock::now() - found->second.when >= limits_.keep)
        return std::nullopt;
    return found->second.reading;
}

DeviceReading ProbeCache::Poll(const std::string& target, const std::string& connect_uri,
                               Clock::time_point deadline) {
    const auto now = Clock::now();
    auto unpolled = [&](const std::string& why, bool deadline_passed) {
        DeviceReading reading;
        reading.report = Unpolled(target, why, deadline_passed);
        reading.report.duration = Clock::now() - now;
        return reading;
    };
    if (deadline - now < kLeastTurn)
        return unpolled("not polled: the scrape's deadline passed before its turn", true);
    const auto answer_by = std::min(deadline, now + limits_.device_timeout);
    // A tenth of the time left, but no more than kCloseAllowance, is held back: with 10 s left the
    // poll must end by 9.9 s, with 500 ms by 450 ms.
    const auto poll_by =
        answer_by - std::min<Clock::duration>(kCloseAllowance, (answer_by - now) / 10);
    // Everything is captured by value, with the store through its shared pointer and nothing
    // through this, because the poll may still be running after Poll has returned.
    auto poll = [collector = collector_, store = store_, target, connect_uri, poll_by] {
        DeviceReading reading;
        // An exception becomes a report with open_error set, so the failure is stored and returned
        // like any other reading.
        try {
            reading.report = collector(connect_uri, PollRequest{poll_by, true});
        } catch (const std::exception& e) {
            reading.report = Unpolled(target, std::string("internal error: ") + e.what(), false);
        } catch (...) {
            reading.report = Unpolled(target, "internal error", false);
        }
        // The collector was given connect_uri, which may hold the checked address; the reading has
        // to carry the target the probe asked for.
        reading.report.uri = target;
        reading.report.labels.clear();
        const auto ended = WallClock::now();
        reading.times.last_attempt = ended;
        if (Answered(reading.report)) reading.times.last_success = ended;
        return store->Keep(target, std::move(reading));
    };
    // Neither this answer nor the one below goes through Keep, so they leave the stored reading as
    // it was.
    auto late = [&] {
        return unpolled("no report by the deadline: the device's poll had not ended", true);
    };
    auto unstarted = [&] {
        return unpolled("not polled: " + std::to_string(limits_.max_polls) +
                            " probes were polling, some past their deadline",
                        false);
    };
    // Keyed by the target and not by connect_uri, so probes of one name share a poll even if they
    // were routed to different addresses.
    return flights_.Run(target, answer_by, poll, late, unstarted);
}

}  // namespace prninfo::cli
