// SPDX-License-Identifier: Apache-2.0
// A stream whose every line becomes an entry of the Windows event log (Application, source
// "prninfo"), where a service's messages are looked for: an error, a warning or information by
// the line's logfmt level (a line without one, a refusal at start, is an error).
#ifndef PRNINFO_EXPORTER_EVENT_LOG_WIN32_H
#define PRNINFO_EXPORTER_EVENT_LOG_WIN32_H

#include <windows.h>

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace prninfo::cli {

// The event type of one line of the exporter's log.
WORD EventTypeOfLine(const std::string& line);

class EventLogStream : public std::ostream {
public:
    EventLogStream();
    ~EventLogStream() override;
    EventLogStream(const EventLogStream&) = delete;
    EventLogStream& operator=(const EventLogStream&) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(HANDLE source) : source_(source) {}
        // What is left without its line feed goes out too.
        void Flush();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;

    private:
        void Report(const std::string& line);

        HANDLE source_;
        std::mutex mutex_;
        std::string line_;
    };

    HANDLE source_;
    Buffer buffer_;
};

}  // namespace prninfo::cli

#endif
