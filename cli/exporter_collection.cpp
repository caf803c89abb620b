#include "exporter_collection.h"

#include <algorithm>
#include <exception>

#include "exporter_bounded_run.h"

namespace prninfo::cli {
namespace {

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
    : collector_(std::move(collector)), limits_(limits) {}

DeviceReport DeviceCollection::Poll(const std::string& uri, Clock::time_point deadline) {
    const auto now = Clock::now();
    if (now >= deadline)
        return Unpolled(uri, "not polled: the scrape's deadline passed before its turn", true);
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
    return flights_.Run(uri, own, poll, late);
}

DeviceReport DeviceCollection::CollectOne(const ConfiguredDevice& device,
                                          Clock::time_point deadline) {
    return Labelled(Poll(device.uri, deadline), device);
}

std::vector<DeviceReport> DeviceCollection::CollectAll(const std::vector<ConfiguredDevice>& devices,
                                                       Clock::time_point deadline) {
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

Collector ReportCollector() {
    return [](const std::string& uri, Clock::time_point deadline) {
        CollectOptions options;
        options.deadline = deadline;
        return CollectReport(uri, options);
    };
}

}  // namespace prninfo::cli
