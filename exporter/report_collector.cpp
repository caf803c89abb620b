// SPDX-License-Identifier: Apache-2.0
#include "report_collector.h"

#include <memory>

#include "counter_memory.h"
#include "tcp_target.h"

namespace prninfo::cli {

// Builds a collector whose copies share one CounterMemory through the captured pointer. Each poll
// asks the memory which counters to read, collects the report through the address OpenedWithin
// returns, then puts the caller's URI back and teaches the memory the outcome.
PollCollector ReportCollector(std::chrono::milliseconds answer_wait) {
    auto memory = std::make_shared<CounterMemory>();
    return [memory, answer_wait](const std::string& uri, const PollRequest& request) {
        CollectOptions options;
        options.deadline = request.deadline;
        options.answer_wait = answer_wait;
        options.identity = request.identity;
        options.counter_selection = memory->Selection(uri, Clock::now());
        // An empty selection means every counter to CollectReport.
        options.counters = !options.counter_selection.empty();
        // The connect too ends by the deadline.
        const std::string opened = OpenedWithin(uri, request.deadline);
        DeviceReport report = CollectReport(opened, options);
        report.uri = uri;
        // A starts-with test: only an error text that begins with the opened address gets the
        // caller's URI instead.
        if (report.open_error.rfind(opened, 0) == 0)
            report.open_error.replace(0, opened.size(), uri);
        memory->Learn(uri, options.counter_selection, report, Clock::now());
        return report;
    };
}

}  // namespace prninfo::cli
