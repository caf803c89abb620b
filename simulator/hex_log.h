// SPDX-License-Identifier: Apache-2.0
// The -v log: each command and reply in hex on stderr, one line each, whole lines even when
// several connections log at once.
#ifndef PRNINFO_SIM_HEX_LOG_H
#define PRNINFO_SIM_HEX_LOG_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace prninfo::sim {

std::string HexBytes(const uint8_t* bytes, size_t length);

class HexLog {
public:
    // Logs nothing when `enabled` is false.
    HexLog(std::ostream& out, bool enabled) : m_out(out), m_enabled(enabled) {}
    bool enabled() const { return m_enabled; }
    void Line(const std::string& text);

private:
    std::mutex m_mutex;
    std::ostream& m_out;
    bool m_enabled;
};

}  // namespace prninfo::sim

#endif
