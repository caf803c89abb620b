// SPDX-License-Identifier: Apache-2.0
// Replies for the parser tests: written the way printers' bytes are read, and handed to the code
// under test in a heap block of exactly their length, so a read past the end is caught.
#ifndef PRNINFO_TEST_REPLY_BYTES_H
#define PRNINFO_TEST_REPLY_BYTES_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "5F 'abc' 00": hexadecimal bytes separated by spaces; a quoted token stands for its characters.
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] == '\'') {
            const size_t close = text.find('\'', i + 1);
            bytes.insert(bytes.end(), text.begin() + i + 1, text.begin() + close);
            i = close + 1;
        } else {
            bytes.push_back(
                static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
            i += 2;
        }
    }
    return bytes;
}

class ExactBytes {
public:
    explicit ExactBytes(const Bytes& bytes)
        : m_pData(new uint8_t[bytes.size()]), m_nLength(bytes.size()) {
        if (!bytes.empty()) std::memcpy(m_pData.get(), bytes.data(), bytes.size());
    }
    // A block of length bytes, each set to fill.
    ExactBytes(size_t length, uint8_t fill) : m_pData(new uint8_t[length]), m_nLength(length) {
        if (length != 0) std::memset(m_pData.get(), fill, length);
    }

    uint8_t* Data() const { return m_pData.get(); }
    int32_t Length() const { return static_cast<int32_t>(m_nLength); }
    Bytes ToBytes() const { return Bytes(m_pData.get(), m_pData.get() + m_nLength); }

private:
    std::unique_ptr<uint8_t[]> m_pData;
    size_t m_nLength;
};

#endif
