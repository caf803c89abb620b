// SPDX-License-Identifier: Apache-2.0
#include "trace_replay.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "bounded_file.h"
#include "query_items.h"

namespace prninfo::sim {

namespace {

using json = nlohmann::json;

// Turns a replay target into options, loads one device's calls from a trace with one JSON object
// per line, and serves them through the port interface. OpenTraceReplay builds the call list in
// file order, and TraceReplayPort then works with indices into it. Write finds a matching recorded
// write, queues the reads that follow it in m_replies and moves m_next, from where CheckStatus
// goes on. Read therefore has something to return only after a matched Write. Nothing here locks,
// so a port must not be used by two threads at once.
bool HexValue(char c, uint8_t* value) {
    if (c >= '0' && c <= '9') return *value = static_cast<uint8_t>(c - '0'), true;
    if (c >= 'a' && c <= 'f') return *value = static_cast<uint8_t>(c - 'a' + 10), true;
    if (c >= 'A' && c <= 'F') return *value = static_cast<uint8_t>(c - 'A' + 10), true;
    return false;
}

// "1D 49 42" to its bytes; false on anything else.
bool DecodeHexBytes(const std::string& text, std::string* bytes) {
    bytes->clear();
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        uint8_t high = 0, low = 0;
        // Both digits of a pair must be adjacent: "1D49" and "1D 49" decode alike, while "1 D" and
        // a lone last digit are refused.
        if (i + 1 >= text.size() || !HexValue(text[i], &high) || !HexValue(text[i + 1], &low))
            return false;
        bytes->push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    return true;
}

// Copies text with each %XX replaced by its byte, so "a%26b" becomes "a&b". A plus sign stays as
// it is, and a % without two hex digits after it fails the whole value.
bool PercentDecode(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t high = 0, low = 0;
        if (text[i] != '%') {
            out->push_back(text[i]);
        } else if (i + 2 < text.size() && HexValue(text[i + 1], &high) &&
                   HexValue(text[i + 2], &low)) {
            out->push_back(static_cast<char>(high << 4 | low));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// A recorded call's time is outside input: a file may say anything.
constexpr double kLongestRecordedCallMs = 60000;
// A trace of one visit to a fleet of devices is a few megabytes.
constexpr size_t kMaxTraceBytes = 64u << 20;

struct ReplayOptions {
    std::string file;
    std::string device;
    bool paced = true;
};

// An option given twice keeps its last value. On false some fields may already be set, so the
// caller must go by the result.
bool ParseOptions(const std::string& target, ReplayOptions* options, std::string* error) {
    const size_t question = target.find('?');
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    for (const std::string& item : QueryItems(query)) {
        const size_t equals = item.find('=');
        std::string value;
        if (equals == std::string::npos || !PercentDecode(item.substr(equals + 1), &value)) {
            *error = "replay: option '" + item + "': write NAME=VALUE, with %XX for & and %";
            return false;
        }
        const std::string name = item.substr(0, equals);
        if (name == "file") {
            options->file = value;
        } else if (name == "device") {
            options->device = value;
        } else if (name == "timing" && (value == "recorded" || value == "none")) {
            options->paced = value == "recorded";
        } else if (name == "timing") {
            *error = "replay: timing '" + value + "': expected recorded or none";
            return false;
        } else {
            *error = "replay: unknown option '" + name + "' (known: file, device, timing)";
            return false;
        }
    }
    if (options->file.empty()) {
        *error = "replay: which trace? sim:replay?file=PATH";
        return false;
    }
    return true;
}

// Reads an optional field leniently: a missing key, a negative number, a fraction or a string all
// give 0.
uint32_t Number(const json& line, const char* key) {
    const auto found = line.find(key);
    if (found == line.end() || !found->is_number_unsigned()) return 0;
    return found->get<uint32_t>();
}

std::chrono::microseconds Took(const json& line) {
    const auto found = line.find("ms");
    if (found == line.end() || !found->is_number()) return std::chrono::microseconds(0);
    // Clamped before the conversion, since converting a double too large for int64_t is undefined
    // behaviour. An entry of 1.5 gives 1500 microseconds, -3 gives 0 and 90000 is cut to a minute.
    const double ms = std::clamp(found->get<double>(), 0.0, kLongestRecordedCallMs);
    return std::chrono::microseconds(static_cast<int64_t>(ms * 1000));
}

}  // namespace

// A null name means the trace recorded none and leaves the name fields untouched; an empty string
// still counts as a name.
TraceReplayPort::TraceReplayPort(std::vector<TracedCall> calls, const std::string* name, bool paced)
    : m_calls(std::move(calls)), m_paced(paced) {
    if (name != nullptr) {
        m_name = std::make_unique<PrinterNameSlot>(*name);
        m_hNameProvider = 1;
        m_pfnGetPrinterName = m_name->Function();
    }
}

TraceReplayPort::~TraceReplayPort() = default;

// Sleeps for the recorded time or until m_deadline, whichever comes first: 500 ms recorded with
// 200 ms left waits 200 ms, and a deadline already past means no wait. The caller still delivers
// the recorded result afterwards.
void TraceReplayPort::Take(const TracedCall& call) const {
    if (!m_paced || call.took <= std::chrono::microseconds(0)) return;
    const Clock::time_point now = Clock::now();
    std::this_thread::sleep_until(m_deadline - now > call.took ? now + call.took : m_deadline);
}

// Returns the index of a recorded write with exactly these bytes, or m_calls.size() when there is
// none. With the same command recorded at 0 and 5, the first request gets 0, the second gets 5 by
// searching from 1, and the third wraps round to 0.
size_t TraceReplayPort::FindWrite(const std::string& bytes) const {
    // From where the last command matched on, then from the start: a command asked again is
    // answered as it was the first time.
    for (size_t pass = 0; pass < 2; ++pass) {
        const size_t from = pass == 0 ? m_next : 0;
        for (size_t i = from; i < m_calls.size(); ++i) {
            if (m_calls[i].call == "Write" && m_calls[i].bytes == bytes) return i;
        }
    }
    return m_calls.size();
}

uint32_t TraceReplayPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                                uint32_t /*timeout*/) {
    // Replies left unread belong to the previous command and must not answer this one, so they go
    // even when no match is found.
    m_replies.clear();
    const std::string offered(reinterpret_cast<const char*>(bytes), bytes != nullptr ? length : 0);
    const size_t found = FindWrite(offered);
    if (found == m_calls.size()) {
        // Never seen: a device that takes the command and stays silent.
        *count = length;
        return PORT_OK;
    }
    // Queues indices, not copies. For Write, Read, CheckStatus, Read, Write matched at 0, this
    // queues 1 and 3 and stops at 4; m_next becomes 1, so CheckStatus can still find the entry at
    // 2.
    for (size_t i = found + 1; i < m_calls.size() && m_calls[i].call != "Write"; ++i) {
        if (m_calls[i].call == "Read") m_replies.push_back(i);
    }
    m_next = found + 1;
    Take(m_calls[found]);
    *count = std::min(m_calls[found].count, length);
    return m_calls[found].status;
}

// Each call uses up one recorded read whole: if 10 bytes were recorded and capacity is 4, the
// other 6 are not kept for the next call. With a null buffer the length is still reported.
uint32_t TraceReplayPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count,
                               uint32_t /*timeout*/) {
    *count = 0;
    if (m_replies.empty()) return PORT_ERR_NO_DATA;
    const TracedCall& read = m_calls[m_replies.front()];
    m_replies.pop_front();
    Take(read);
    const uint32_t length =
        std::min({static_cast<uint32_t>(read.bytes.size()), capacity, read.count});
    if (buffer != nullptr) std::memcpy(buffer, read.bytes.data(), length);
    *count = length;
    return read.status;
}

// Plays the recorded status checks in order up to the next recorded write, then reports PORT_OK.
// Moving m_next past an entry loses no reply, since Write has already queued the reads by index.
uint32_t TraceReplayPort::CheckStatus() {
    for (size_t i = m_next; i < m_calls.size() && m_calls[i].call != "Write"; ++i) {
        if (m_calls[i].call == "CheckStatus") {
            m_next = i + 1;
            return m_calls[i].status;
        }
    }
    return PORT_OK;
}

// Leaves m_next alone, so status checks go on where they were; reads return PORT_ERR_NO_DATA until
// another write is matched.
uint32_t TraceReplayPort::PurgeInput() {
    m_replies.clear();
    return PORT_OK;
}

bool IsTraceReplayTarget(const std::string& target) {
    return target == "replay" || target.rfind("replay?", 0) == 0;
}

std::string TraceReplayFile(const std::string& target) {
    ReplayOptions options;
    std::string error;
    if (!IsTraceReplayTarget(target) || !ParseOptions(target, &options, &error)) return {};
    return options.file;
}

std::unique_ptr<TraceReplayPort> OpenTraceReplay(const std::string& target, std::string* error) {
    ReplayOptions options;
    if (!ParseOptions(target, &options, error)) return nullptr;
    std::string contents;
    std::string readError;
    switch (ReadBoundedFile(options.file, kMaxTraceBytes, &contents, &readError)) {
        case FileRead::Missing:
            *error = "replay: cannot read '" + options.file + "': no such file";
            return nullptr;
        case FileRead::Failed:
            *error = "replay: cannot read " + readError;
            return nullptr;
        case FileRead::Read:
            break;
    }
    std::istringstream file(std::move(contents));
    std::vector<TracedCall> calls;
    std::string device = options.device;
    bool opened = false;
    std::string name;
    bool has_name = false;
    std::string text;
    for (size_t number = 1; std::getline(file, text); ++number) {
        if (text.empty()) continue;
        // With exceptions off, broken JSON yields a discarded value, which is not an object and so
        // ends in the same error as a line of the wrong shape.
        const json line = json::parse(text, nullptr, false);
        if (!line.is_object() || !line.contains("call") || !line["call"].is_string() ||
            !line.contains("device") || !line["device"].is_string()) {
            *error = "replay: " + options.file + ":" + std::to_string(number) +
                     ": not a line of a prninfo trace";
            return nullptr;
        }
        const std::string call = line["call"].get<std::string>();
        const std::string of = line["device"].get<std::string>();
        if (call == "Open" && device.empty()) device = of;
        if (of != device) continue;
        if (call == "Open") {
            // A device traced twice: the first visit is the one played back.
            if (opened) break;
            opened = true;
            // The name's own bytes where the trace kept them: its JSON text may have replacements.
            if (line.contains("name_bytes") && line["name_bytes"].is_string() &&
                DecodeHexBytes(line["name_bytes"].get<std::string>(), &name)) {
                has_name = true;
            } else if (line.contains("name") && line["name"].is_string()) {
                name = line["name"].get<std::string>();
                has_name = true;
            }
            continue;
        }
        TracedCall traced;
        traced.call = call;
        traced.status = Number(line, "status");
        traced.count = Number(line, "count");
        traced.took = Took(line);
        // A call without bytes is accepted, while malformed bytes reject the file; a bad
        // name_bytes above only falls back to the text name.
        if (line.contains("bytes") &&
            (!line["bytes"].is_string() ||
             !DecodeHexBytes(line["bytes"].get<std::string>(), &traced.bytes))) {
            *error = "replay: " + options.file + ":" + std::to_string(number) + ": bad bytes";
            return nullptr;
        }
        calls.push_back(std::move(traced));
    }
    if (!opened) {
        *error = "replay: " + options.file + " holds no trace of " +
                 (device.empty() ? std::string("any device") : "'" + device + "'");
        return nullptr;
    }
    return std::make_unique<TraceReplayPort>(std::move(calls), has_name ? &name : nullptr,
                                             options.paced);
}

}  // namespace prninfo::sim
