// SPDX-License-Identifier: Apache-2.0
#include "hex_log.h"

namespace prninfo::sim {

std::string HexBytes(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Two digits and a separator for a byte; the text ends one character short of this, as 5F 00
    // takes five.
    text.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        if (i > 0) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

void HexLog::Line(const std::string& text) {
    // Set only by the constructor, so it is read without the lock.
    if (!m_enabled) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out << text << '\n';
    m_out.flush();
}

}  // namespace prninfo::sim
