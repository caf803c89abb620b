// Polling the devices of a scrape: in parallel up to a bound, each within its own deadline and
// the scrape's, and never two polls of one device at once.
#ifndef PRNINFO_EXPORTER_COLLECTION_H
#define PRNINFO_EXPORTER_COLLECTION_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "config.h"
#include "report/device_report.h"
#include "single_flight.h"

namespace prninfo::cli {

using Clock = std::chrono::steady_clock;

// Reads one device; no port call of it may wait past the deadline. The exporter's is
// CollectReport; tests and benchmarks may give another.
using Collector = std::function<DeviceReport(const std::string& uri, Clock::time_point deadline)>;

struct CollectionLimits {
    size_t jobs = 16;                                // devices polled at once in one scrape
    std::chrono::milliseconds device_timeout{5000};  // one device's poll, at most
    // Polls at once over all scrapes and probes, those still ending after their scrape gave up
    // on them included (an open or a name lookup that takes longer than the deadline).
    size_t max_polls = 128;
};

class DeviceCollection {
public:
    DeviceCollection(Collector collector, CollectionLimits limits);

    // Reports in the order of the devices, each with its labels, by the deadline whatever the
    // devices do. A device whose turn comes after the deadline is not polled: its report says so.
    std::vector<DeviceReport> CollectAll(const std::vector<ConfiguredDevice>& devices,
                                         Clock::time_point deadline);
    DeviceReport CollectOne(const ConfiguredDevice& device, Clock::time_point deadline);

    const CollectionLimits& Limits() const { return limits_; }

private:
    DeviceReport Poll(const std::string& uri, Clock::time_point deadline);

    Collector collector_;
    CollectionLimits limits_;
    SingleFlight<DeviceReport> flights_;
};

// The collector of the exporter: CollectReport with identity and every counter the device has,
// leaving out those it was found to lack (CounterMemory).
Collector ReportCollector(std::chrono::milliseconds answer_wait = CollectOptions{}.answer_wait);

}  // namespace prninfo::cli

#endif
