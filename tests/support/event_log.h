// SPDX-License-Identifier: Apache-2.0
// One ordered record of everything a test's peer saw: port calls with their bytes, pauses and
// progress reports, each as a line of text so an expectation reads like a trace.
#ifndef PRNINFO_TEST_EVENT_LOG_H
#define PRNINFO_TEST_EVENT_LOG_H

#include <cstdint>
#include <string>
#include <vector>

class EventLog {
public:
    void Add(std::string line) { m_lines.push_back(std::move(line)); }
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }
    // Lines that start with the prefix, in order.
    std::vector<std::string> Only(const std::string& prefix) const;
    size_t Count(const std::string& line) const;

    // The log pauses on this thread go to; null discards them.
    static EventLog*& Active();

private:
    std::vector<std::string> m_lines;
};

// "1D 49 44"
std::string Hex(const uint8_t* bytes, size_t count);
std::string Hex(const std::vector<uint8_t>& bytes);
// Repeats one line n times, for expectations such as five pauses in a row.
std::vector<std::string> Repeat(const std::string& line, size_t n);
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts);

#endif
