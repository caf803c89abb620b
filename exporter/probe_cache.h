// SPDX-License-Identifier: Apache-2.0
// /probe's polls: one device per scrape, read within the scrape's deadline; probes of one target
// that arrive together share one poll (two Prometheus servers, or a retry), and its reading
// answers the probes of the next moments too, so that a printer is not read twice over.
#ifndef PRNINFO_EXPORTER_PROBE_CACHE_H
#define PRNINFO_EXPORTER_PROBE_CACHE_H

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "device_reading.h"
#include "report_collector.h"
#include "single_flight.h"

namespace prninfo::cli {

struct ProbeLimits {
    std::chrono::milliseconds device_timeout{60000};  // one poll, at most
    // A reading answers later probes of its target for this long; zero: every probe polls.
    std::chrono::milliseconds keep{30000};
    // Polls at once, those still ending after their scrape gave up on them included (an open
    // or a name lookup that takes longer than the deadline).
    size_t max_polls = 64;
    size_t max_kept = 4096;  // targets whose last reading is kept (the oldest go first)
};

class ProbeCache {
public:
    ProbeCache(PollCollector collector, ProbeLimits limits);

    // The reading of a poll of the target that ended within `keep`, if there is one.
    std::optional<DeviceReading> Kept(const std::string& target);

    // Polls the target through connect_uri (the target itself, or the form of it with the
    // address that was checked) by the deadline whatever the device does, or joins the poll of
    // the target that is running. The reading of a poll that ends is kept for later probes,
    // also when it ends after its probe gave up on it.
    DeviceReading Poll(const std::string& target, const std::string& connect_uri,
                       Clock::time_point deadline);

    const ProbeLimits& Limits() const { return limits_; }

private:
    struct Store;  // shared with polls that outlive their probe

    PollCollector collector_;
    ProbeLimits limits_;
    std::shared_ptr<Store> store_;
    SingleFlight<DeviceReading> flights_;
};

}  // namespace prninfo::cli

#endif
