// SPDX-License-Identifier: Apache-2.0
// Options that every subcommand takes, given before or after the subcommand's name.
#ifndef PRNINFO_REPORT_GLOBAL_OPTIONS_H
#define PRNINFO_REPORT_GLOBAL_OPTIONS_H

#include <functional>
#include <string>
#include <vector>

#include "transport/answer_wait_port.h"

namespace prninfo::cli {

enum class OutputFormat { Table, Json, Prometheus };

struct GlobalOptions {
    std::vector<std::string> argv;
    std::vector<std::string> devices;  // -d/--device, in the order given
    bool json = false;
    std::string format = "table";
    unsigned jobs = 8;
    bool no_progress = false;
    bool quiet = false;
    std::vector<std::string> warn;  // COUNTER=N
    std::string trace_file;
    std::string output_file;  // -o/--output: the data into this file, replaced whole at the end
    double timeout_seconds = 60;
    unsigned answer_wait_ms = static_cast<unsigned>(transport::kDefaultAnswerWait.count());

    OutputFormat Format() const {
        if (json || format == "json") return OutputFormat::Json;
        if (format == "prometheus") return OutputFormat::Prometheus;
        return OutputFormat::Table;
    }
};

// What a parsed subcommand runs; returns the exit status.
using Runner = std::function<int()>;

}  // namespace prninfo::cli

#endif
