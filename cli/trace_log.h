// SPDX-License-Identifier: Apache-2.0
// --trace FILE: every port call of every device, one JSON object a line, in the order made.
// The first line of a device is its "Open" (URI, transport, printer name); sim:replay?file=FILE
// plays such a file back as a device.
#ifndef PRNINFO_CLI_TRACE_LOG_H
#define PRNINFO_CLI_TRACE_LOG_H

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "transport/open_port.h"
#include "transport/trace_port.h"

namespace prninfo::cli {

class TraceLog {
public:
    // Null with *error set when the file cannot be created.
    static Result<std::shared_ptr<TraceLog>> Open(const std::string& path);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // From any thread.
    std::unique_ptr<transport::Port> Wrap(std::unique_ptr<transport::Port> port);

private:
    explicit TraceLog(std::FILE* file);
    void WriteLine(const std::string& line);
    void Record(const std::string& device, const transport::TraceEvent& event);

    std::FILE* m_file;
    std::mutex m_mutex;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace prninfo::cli

#endif
