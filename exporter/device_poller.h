// SPDX-License-Identifier: Apache-2.0
// Polls the configured devices in the background, each on its own schedule, a bounded number at
// once, and keeps their latest readings; a scrape takes those at once and never waits for a
// printer.
#ifndef PRNINFO_EXPORTER_DEVICE_POLLER_H
#define PRNINFO_EXPORTER_DEVICE_POLLER_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "device_reading.h"
#include "exporter_log.h"
#include "poll_schedule.h"
#include "report_collector.h"
#include "transport/result.h"

namespace prninfo::cli {

struct PollerSettings {
    size_t jobs = 8;                                  // devices polled at once: the worker threads
    std::chrono::milliseconds device_timeout{60000};  // one poll, opening included
    ScheduleSettings schedule;
};

class DevicePoller {
public:
    // The log may be null; it must outlive the poller's threads (shared for that).
    DevicePoller(PollCollector collector, PollerSettings settings,
                 std::shared_ptr<ExporterLog> log = nullptr);
    ~DevicePoller();  // Stop()
    DevicePoller(const DevicePoller&) = delete;
    DevicePoller& operator=(const DevicePoller&) = delete;

    // The devices to poll, in the order readings are given. A device that stays keeps its
    // readings and schedule (its labels are the new ones); a new one is polled at once.
    void SetDevices(const std::vector<ConfiguredDevice>& devices);
    // Starts the workers; fails if none can start.
    Result<void> Start();
    // Stops polling: waits a moment for the polls running, and leaves the rest to end alone.
    // True when none is left running.
    bool Stop();

    // The latest reading of each device, in the order of SetDevices; a device not polled yet
    // has a report that says so and no times.
    std::vector<std::shared_ptr<const DeviceReading>> Readings() const;
    // The latest reading of the configured device with this URI; null if there is none.
    std::shared_ptr<const DeviceReading> Reading(const std::string& uri) const;

    // Polls ended since Start().
    uint64_t PollsDone() const;
    // Waits until every device has been polled once, up to `until`; true if they have.
    bool WaitFirstRound(Clock::time_point until) const;

private:
    struct Shared;
    static void Work(const std::shared_ptr<Shared>& shared);
    void StartWorkers();

    std::shared_ptr<Shared> shared_;
};

}  // namespace prninfo::cli

#endif
