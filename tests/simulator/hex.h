// SPDX-License-Identifier: Apache-2.0
// Hand-written bytes for the simulator's tests: "1D 49 41" and text pieces.
#ifndef PRNINFO_SIM_TEST_HEX_H
#define PRNINFO_SIM_TEST_HEX_H

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;

// "1D 49 'R80' 00": hex bytes, and text between single quotes taken byte for byte.
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] == '\'') {
            const size_t end = text.find('\'', i + 1);
            bytes.insert(bytes.end(), text.begin() + static_cast<long>(i) + 1,
                         text.begin() + static_cast<long>(end));
            i = end + 1;
        } else {
            bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return bytes;
}

inline std::string ToHex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace simtest

#endif
