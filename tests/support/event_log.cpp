// SPDX-License-Identifier: Apache-2.0
#include "event_log.h"

#include <algorithm>
#include <cstdio>

// Picks out and counts recorded lines by their text, holds the current log of each thread, and
// builds the hex strings and line lists that expectations are made of.
std::vector<std::string> EventLog::Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : m_lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    }
    return out;
}

size_t EventLog::Count(const std::string& line) const {
    return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
}

// Returns a reference so a caller installs or removes the log by assigning to it. Each thread
// starts with null.
EventLog*& EventLog::Active() {
    static thread_local EventLog* active = nullptr;
    return active;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    std::string out;
    // Room for a space, two digits and the closing zero.
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        out += digits;
    }
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    return Hex(bytes.data(), bytes.size());
}

std::vector<std::string> Repeat(const std::string& line, size_t n) {
    return std::vector<std::string>(n, line);
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
