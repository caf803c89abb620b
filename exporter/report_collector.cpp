#include "report_collector.h"

#include <memory>

#include "counter_memory.h"

namespace prninfo::cli {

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
        DeviceReport report = CollectReport(uri, options);
        memory->Learn(uri, options.counter_selection, report, Clock::now());
        return report;
    };
}

}  // namespace prninfo::cli
