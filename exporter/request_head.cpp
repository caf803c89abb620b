// SPDX-License-Identifier: Apache-2.0
#include "request_head.h"

#include <cctype>
#include <cstring>

#include "gzip_body.h"

namespace prninfo::cli {
namespace {

// Reads a request head from a connection and rewrites it for the processor. ReadHead gathers bytes
// until a blank line, the size limit, the deadline or a close; SoundHead then goes through that
// text line by line, refusing a body, dropping some headers and adding its own ending. Lower and
// Trimmed make header names comparable whatever their case and padding.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Headers the exporter answers without: one request per connection, the whole answer always.
bool Dropped(const std::string& name) {
    return name == "connection" || name == "keep-alive" || name == "range" || name == "if-range" ||
           name == "expect";
}

}  // namespace

HeadRead ReadHead(ClientConnection& connection, size_t max_head,
                  ClientConnection::Clock::time_point until, std::string& head) {
    char buffer[4096];
    for (;;) {
        size_t got = 0;
        switch (connection.Receive(buffer, sizeof buffer, &got, until)) {
            case ClientConnection::Received::kBytes:
                break;
            case ClientConnection::Received::kTimedOut:
                return HeadRead::kTooSlow;
            case ClientConnection::Received::kClosed:
                return HeadRead::kGone;
        }
        // The end mark may be split between two receives, so the search goes back three bytes.
        // With 10 bytes held, ending in "\r\n\r", it starts at 7 and finds the mark once "\n"
        // arrives.
        const size_t from = head.size() < 3 ? 0 : head.size() - 3;
        head.append(buffer, got);
        for (const char* end : {"\r\n\r\n", "\n\n"}) {
            const size_t at = head.find(end, from);
            if (at != std::string::npos && at + std::strlen(end) <= max_head) {
                head.resize(at + std::strlen(end));
                return HeadRead::kWhole;
            }
        }
        // Checked after the search, so surplus bytes behind a head that fits do no harm; a head of
        // exactly max_head bytes still passes.
        if (head.size() > max_head) return HeadRead::kTooLarge;
    }
}

HeadCheck SoundHead(const std::string& head, std::string& sound, bool* accepts_gzip) {
    *accepts_gzip = false;
    size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        if (!first) {
            const size_t colon = line.find(':');
            // Without a colon the whole line becomes the name and the value is empty.
            const std::string name = Lower(Trimmed(line.substr(0, colon)));
            const std::string value =
                colon == std::string::npos ? "" : Trimmed(line.substr(colon + 1));
            // The value is compared as text: "00" or an empty length counts as a body too.
            if (name == "transfer-encoding" || (name == "content-length" && value != "0"))
                return HeadCheck::kHasBody;
            if (name == "accept-encoding") {
                *accepts_gzip = *accepts_gzip || AcceptsGzip(value);
                continue;
            }
            if (Dropped(name)) continue;
        }
        first = false;
        // Lines that ended in a bare "\n" leave with "\r\n".
        sound += line + "\r\n";
    }
    // A POST without a length (curl -X POST) would leave the parser waiting for a body.
    sound += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return HeadCheck::kSound;
}

}  // namespace prninfo::cli
