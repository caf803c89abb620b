// SPDX-License-Identifier: Apache-2.0
#include "exporter_log.h"

#include <cstdio>
#include <ctime>

#include "report/text_escape.h"

namespace prninfo::cli {
namespace {

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::kInfo:
            return "info";
        case LogLevel::kWarning:
            return "warn";
        case LogLevel::kError:
            return "error";
    }
    // Reached only by a value outside the enum.
    return "info";
}

// Bare when it is one plain word, else quoted; a control byte never reaches the log raw. The
// terminal form already writes a backslash as \\, so within quotes only " needs escaping.
std::string Value(const std::string& text) {
    // Escaping comes first, so the checks below see the text as it will be written.
    const std::string shown = TerminalText(text);
    // Empty text is quoted, giving key="" and not a key with nothing after it.
    bool bare = !shown.empty();
    for (char c : shown)
        if (c == ' ' || c == '"' || c == '=' || c == '\\') bare = false;
    if (bare) return shown;
    std::string quoted = "\"";
    for (char c : shown) {
        // For example, a"b becomes "a\"b".
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Splits the time into whole seconds for the calendar fields and the remainder for the
// milliseconds: 120 ms over the second ends in ".120Z".
std::string Timestamp(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds);
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm utc{};
#if defined(_WIN32)
    // The two platforms take the arguments in opposite order. Both fill the caller's own struct,
    // which matters because Write() gets here before it takes its lock.
    gmtime_s(&utc, &whole);
#else
    gmtime_r(&whole, &utc);
#endif
    char text[96];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis.count()));
    return text;
}

}  // namespace

std::string ExporterLog::Line(std::chrono::system_clock::time_point when, LogLevel level,
                              const std::string& message, const LogFields& fields) {
    std::string line =
        "ts=" + Timestamp(when) + " level=" + LevelName(level) + " msg=" + Value(message);
    // Only values are escaped; a key goes out as it is, so callers must pass plain words.
    for (const auto& [key, value] : fields) line += " " + key + "=" + Value(value);
    return line + "\n";
}

void ExporterLog::Write(LogLevel level, const std::string& message, const LogFields& fields) {
    // The line is built outside the lock to keep the lock short; lines of two threads may
    // therefore appear slightly out of time order.
    const std::string line = Line(std::chrono::system_clock::now(), level, message, fields);
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << std::flush;
}

}  // namespace prninfo::cli
