/*
 * Turns a list of devices into one report each, whether or not a device could be read. CollectAll
 * spreads the devices over threads, and each goes through CollectOne to Poll, which works out the
 * deadlines and hands the work to the shared flights_. Labels are put on last, so the polling
 * itself knows only URIs. ReportCollector supplies a collector that remembers between polls which
 * counters to ask for.
 */
#include "collection.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "bounded_run.h"
#include "counter_memory.h"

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
    const auto colon = uri.find(':');
    report.transport = colon == std::string::npos ? "" : uri.substr(0, colon);
    report.open_error = why;
    report.deadline_passed = deadline_passed;
    return report;
}

DeviceReport Labelled(DeviceReport report, const ConfiguredDevice& device) {
    report.uri = device.uri;
    report.labels.clear();
    for (const auto& [name, value] : device.labels) report.labels[name] = value;
    return report;
}

}  // namespace

DeviceCollection::DeviceCollection(Collector collector, CollectionLimits limits)
    : collector_(std::move(collector)), limits_(limits), flights_(limits.max_polls) {}

DeviceReport DeviceCollection::Poll(const std::string& uri, Clock::time_point deadline) {
    const auto now = Clock::now();
    if (deadline - now < kLeastTurn)
        return Unpolled(uri, "not polled: the scrape's deadline passed before its turn", true);
    // With 10 s to the deadline and a device timeout of 5 s, the answer is due after 5000 ms and
    // the poll is told 4900. With only 400 ms left, a tenth is less than the allowance, and the
    // poll is told 360.
    const auto answer_by = std::min(deadline, now + limits_.device_timeout);
    const auto poll_by =
        answer_by - std::min<Clock::duration>(kCloseAllowance, (answer_by - now) / 10);
    // This may still run after Poll has returned, so it holds copies; the two lambdas below use
    // references.
    auto poll = [collector = collector_, uri, poll_by] {
        try {
            return collector(uri, poll_by);
        } catch (const std::exception& e) {
            return Unpolled(uri, std::string("internal error: ") + e.what(), false);
        } catch (...) {
            return Unpolled(uri, "internal error", false);
        }
    };
    auto late = [&] {
        DeviceReport report =
            Unpolled(uri, "no report by the deadline: the device's poll had not ended", true);
        report.duration = Clock::now() - now;
        return report;
    };
    auto unstarted = [&] {
        return Unpolled(uri,
                        "not polled: " + std::to_string(limits_.max_polls) +
                            " polls were running, some past their deadline",
                        false);
    };
    return flights_.Run(uri, answer_by, poll, late, unstarted);
}

DeviceReport DeviceCollection::CollectOne(const ConfiguredDevice& device,
                                          Clock::time_point deadline) {
    return Labelled(Poll(device.uri, deadline), device);
}

std::vector<DeviceReport> DeviceCollection::CollectAll(const std::vector<ConfiguredDevice>& devices,
                                                       Clock::time_point deadline) {
    std::vector<DeviceReport> reports(devices.size());
    // Each task writes only its own element of a vector already at full size, so the order holds
    // without a lock.
    RunBounded(devices.size(), limits_.jobs, [&](size_t index) {
        // RunBounded's tasks must not throw, so a failure becomes this device's report.
        try {
            reports[index] = CollectOne(devices[index], deadline);
        } catch (const std::exception& e) {
            reports[index].uri = devices[index].uri;
            reports[index].open_error = std::string("internal error: ") + e.what();
        }
    });
    return reports;
}

Collector ReportCollector(std::chrono::milliseconds answer_wait) {
    // Copies of the returned function share this one memory, so what one poll learns serves the
    // next.
    auto memory = std::make_shared<CounterMemory>();
    return [memory, answer_wait](const std::string& uri, Clock::time_point deadline) {
        CollectOptions options;
        options.deadline = deadline;
        options.answer_wait = answer_wait;
        // If the selection comes back empty, counters are switched off below, and the same
        // selection goes to Learn with the report it led to.
        options.counter_selection = memory->Selection(uri, Clock::now());
        // An empty selection means every counter to CollectReport.
        options.counters = !options.counter_selection.empty();
        DeviceReport report = CollectReport(uri, options);
        memory->Learn(uri, options.counter_selection, report, Clock::now());
        return report;
    };
}

}  // namespace prninfo::cli
