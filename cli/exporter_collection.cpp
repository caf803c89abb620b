/*
 * Polls the exporter's devices and turns a failed or skipped poll into a report that says why.
 * CollectAll spreads the devices over a bounded number of jobs, and each goes through CollectOne
 * to Poll, where scrapes that want the same URI at the same time share one poll. Labels are put on
 * afterwards, since they belong to the configured device and not to the poll. ReportCollector
 * supplies the polling function, which remembers for each URI what to ask for.
 */
#include "exporter_collection.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "exporter_bounded_run.h"
#include "exporter_counter_memory.h"

namespace prninfo::cli {
namespace {

// Lengthens only the wait for a shared poll; the collector still gets the deadline without it.
constexpr std::chrono::milliseconds kShareGrace{250};

DeviceReport Unpolled(const std::string& uri, const std::string& why, bool deadline_passed) {
    DeviceReport report;
    report.uri = uri;
    const auto colon = uri.find(':');
    report.transport = colon == std::string::npos ? "" : uri.substr(0, colon);
    report.open_error = why;
    report.deadline_passed = deadline_passed;
    return report;
}

// Works on its own copy, so a report shared between scrapes can carry different labels for each.
// If a name is configured twice, the later value wins.
DeviceReport Labelled(DeviceReport report, const ConfiguredDevice& device) {
    report.uri = device.uri;
    report.labels.clear();
    for (const auto& [name, value] : device.labels) report.labels[name] = value;
    return report;
}

}  // namespace

DeviceCollection::DeviceCollection(Collector collector, CollectionLimits limits)
    : collector_(std::move(collector)), limits_(limits) {}

DeviceReport DeviceCollection::Poll(const std::string& uri, Clock::time_point deadline) {
    const auto now = Clock::now();
    // Happens when there are more devices than jobs and the earlier ones used up the time.
    if (now >= deadline)
        return Unpolled(uri, "not polled: the scrape's deadline passed before its turn", true);
    // With a device timeout of 5 s and 3 s left for the scrape, the poll gets 3 s; with 10 s left
    // it gets 5 s.
    const auto own = std::min(deadline, now + limits_.device_timeout);
    auto poll = [&] {
        try {
            return collector_(uri, own);
        } catch (const std::exception& e) {
            return Unpolled(uri, std::string("internal error: ") + e.what(), false);
        } catch (...) {
            return Unpolled(uri, "internal error", false);
        }
    };
    auto late = [&] {
        return Unpolled(uri, "the deadline passed while another scrape was polling the device",
                        true);
    };
    // A poll ends a little after its deadline (the port closes); a scrape sharing it waits that
    // long too rather than give up just before the answer.
    return flights_.Run(uri, own + kShareGrace, poll, late);
}

DeviceReport DeviceCollection::CollectOne(const ConfiguredDevice& device,
                                          Clock::time_point deadline) {
    return Labelled(Poll(device.uri, deadline), device);
}

std::vector<DeviceReport> DeviceCollection::CollectAll(const std::vector<ConfiguredDevice>& devices,
                                                       Clock::time_point deadline) {
    // Sized in advance so that each job writes only its own element: no lock is needed, and the
    // reports keep the order of the devices.
    std::vector<DeviceReport> reports(devices.size());
    RunBounded(devices.size(), limits_.jobs, [&](size_t index) {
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
    // Copies of the returned function share this memory, so what one poll learns serves the next.
    auto memory = std::make_shared<CounterMemory>();
    return [memory, answer_wait](const std::string& uri, Clock::time_point deadline) {
        CollectOptions options;
        options.deadline = deadline;
        options.answer_wait = answer_wait;
        options.counter_selection = memory->Selection(uri, Clock::now());
        // An empty selection means every counter to CollectReport.
        options.counters = !options.counter_selection.empty();
        DeviceReport report = CollectReport(uri, options);
        memory->Learn(uri, options.counter_selection, report, Clock::now());
        return report;
    };
}

}  // namespace prninfo::cli
