// SPDX-License-Identifier: Apache-2.0
// The exporter's log: one line per event on stderr, in logfmt (key=value), so that a person
// reads it and journald, Loki and the like can pick its fields apart:
//   ts=2025-03-01T08:00:00.120Z level=warn msg="device down" device=tcp://10.0.0.7 failed="..."
#ifndef PRNINFO_EXPORTER_EXPORTER_LOG_H
#define PRNINFO_EXPORTER_EXPORTER_LOG_H

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace prninfo::cli {

enum class LogLevel { kInfo, kWarning, kError };

using LogFields = std::vector<std::pair<std::string, std::string>>;

class ExporterLog {
public:
    explicit ExporterLog(std::ostream& out) : out_(out) {}

    // Writes one whole line, whichever thread calls.
    void Write(LogLevel level, const std::string& message, const LogFields& fields = {});

    // The line Write() writes, at the given time.
    static std::string Line(std::chrono::system_clock::time_point when, LogLevel level,
                            const std::string& message, const LogFields& fields);

private:
    std::mutex mutex_;
    std::ostream& out_;
};

}  // namespace prninfo::cli

#endif
