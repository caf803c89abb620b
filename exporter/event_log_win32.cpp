// SPDX-License-Identifier: Apache-2.0
#include "event_log_win32.h"

namespace prninfo::cli {
namespace {

// One event ID for every line: the line itself is the message.
constexpr DWORD kEventId = 1;
// The event log keeps a message of up to 31839 characters.
constexpr size_t kMaxMessage = 31000;

}  // namespace

// The levels are matched with a space on both sides, as ExporterLog::Line() writes them. A
// level=error line matches none of the tests and ends as an error by the last return.
WORD EventTypeOfLine(const std::string& line) {
    if (line.find(" level=info ") != std::string::npos) return EVENTLOG_INFORMATION_TYPE;
    if (line.find(" level=warn ") != std::string::npos) return EVENTLOG_WARNING_TYPE;
    if (line.rfind("listening on ", 0) == 0) return EVENTLOG_INFORMATION_TYPE;
    return EVENTLOG_ERROR_TYPE;
}

// The base starts without a buffer because buffer_ is not constructed yet; rdbuf() then attaches
// it and clears the bad state a null buffer sets. source_ is declared before buffer_, so its
// handle is ready to pass on.
EventLogStream::EventLogStream()
    : std::ostream(nullptr), source_(::RegisterEventSourceA(nullptr, "prninfo")), buffer_(source_) {
    rdbuf(&buffer_);
}

EventLogStream::~EventLogStream() {
    // Must come before the handle is given back, as Report() still writes through it.
    buffer_.Flush();
    if (source_ != nullptr) ::DeregisterEventSource(source_);
}

// Expects the caller to hold mutex_. Without a source, lines are dropped silently.
void EventLogStream::Buffer::Report(const std::string& line) {
    if (source_ == nullptr || line.empty()) return;
    const std::string message = line.substr(0, kMaxMessage);
    const char* strings[] = {message.c_str()};
    ::ReportEventA(source_, EventTypeOfLine(line), 0, kEventId, nullptr, 1, 0, strings, nullptr);
}

void EventLogStream::Buffer::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    Report(line_);
    line_.clear();
}

EventLogStream::Buffer::int_type EventLogStream::Buffer::overflow(int_type c) {
    // An eof carries no character, and not_eof() reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    // No lock here: xsputn() takes the mutex itself, and it is not recursive.
    xsputn(&character, 1);
    return c;
}

std::streamsize EventLogStream::Buffer::xsputn(const char* text, std::streamsize count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // line_ carries over between calls, so "ab" and then "c\n" make the single entry "abc".
    for (std::streamsize i = 0; i < count; ++i) {
        if (text[i] != '\n') {
            line_ += text[i];
            continue;
        }
        Report(line_);
        line_.clear();
    }
    return count;
}

}  // namespace prninfo::cli
