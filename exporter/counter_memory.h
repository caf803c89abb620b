// SPDX-License-Identifier: Apache-2.0
// Which counters each device lacks. The library cannot tell; a device without a counter leaves
// its read unanswered, and each such read waits for an answer that never comes (the answer wait,
// or the library's own seconds of retries). A poll at every scrape need not pay that again and
// again, so the exporter remembers what a device lacked and asks only for the rest, until the
// device's serial number changes or a day has passed.
#ifndef PRNINFO_EXPORTER_COUNTER_MEMORY_H
#define PRNINFO_EXPORTER_COUNTER_MEMORY_H

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "report/counter_names.h"
#include "report/device_report.h"

namespace prninfo::cli {

class CounterMemory {
public:
    using Clock = std::chrono::steady_clock;

    // The counters to ask the device for: every known one but those it lacked. Empty when it
    // lacks them all.
    std::vector<const CounterName*> Selection(const std::string& uri, Clock::time_point now);

    // Learns from a poll that asked for `asked`: a counter it asked for, that the report neither
    // holds nor names as failed, and that came before where the poll stopped, is lacking.
    void Learn(const std::string& uri, const std::vector<const CounterName*>& asked,
               const DeviceReport& report, Clock::time_point now);

    // Devices remembered at most; past it the memory starts afresh (a /probe target is anyone's).
    static constexpr size_t kMaxDevices = 4096;
    static constexpr std::chrono::hours kForgetAfter{24};

private:
    struct Entry {
        std::set<const CounterName*> lacking;
        std::string serial;
        Clock::time_point since;
    };

    std::mutex mutex_;
    std::map<std::string, Entry> devices_;
};

}  // namespace prninfo::cli

#endif
