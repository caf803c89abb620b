#include "request_head.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace prninfo::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void CloseGently(ClientStream& client) {
    client.EndSending();
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    for (size_t dropped = 0; dropped < 256 * 1024 && Clock::now() < until;) {
        const long got = client.Receive(buffer, sizeof buffer, std::chrono::milliseconds(100));
        if (got == ClientStream::kNothingYet) continue;
        if (got <= 0) return;
        dropped += static_cast<size_t>(got);
    }
}

std::string Refusal(const char* status, const std::string& reason) {
    const std::string body = reason + "\n";
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

Head ReadHead(ClientStream& client, size_t max_head, Clock::time_point until,
              const std::atomic<bool>& stopping, std::string& head) {
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return Head::kTooSlow;
        if (stopping) return Head::kGone;
        const long got = client.Receive(buffer, sizeof buffer,
                                        std::chrono::milliseconds(std::min<int64_t>(left, 100)));
        if (got == ClientStream::kNothingYet) continue;
        if (got <= 0) return Head::kGone;
        const size_t from = head.size() < 3 ? 0 : head.size() - 3;
        head.append(buffer, static_cast<size_t>(got));
        for (const char* end : {"\r\n\r\n", "\n\n"}) {
            const size_t at = head.find(end, from);
            if (at != std::string::npos && at + std::strlen(end) <= max_head) {
                head.resize(at + std::strlen(end));
                return Head::kWhole;
            }
        }
        if (head.size() > max_head) return Head::kTooLarge;
    }
}

bool ForwardedHead(const std::string& head, std::string& forwarded) {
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
            const std::string name = Lower(Trimmed(line.substr(0, colon)));
            const std::string value =
                colon == std::string::npos ? "" : Trimmed(line.substr(colon + 1));
            if (name == "transfer-encoding" || (name == "content-length" && value != "0"))
                return false;
            // Said once below for every request: none has a body.
            if (name == "connection" || name == "keep-alive" || name == "content-length") continue;
        }
        first = false;
        forwarded += line + "\r\n";
    }
    // A POST without a length (curl -X POST) would leave the server waiting for a body.
    forwarded += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return true;
}

std::string Seconds(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

}  // namespace prninfo::cli
