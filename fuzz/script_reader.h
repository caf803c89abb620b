// SPDX-License-Identifier: Apache-2.0
// The fuzz input read front to back as a script: the handle fuzzer takes its next export and its
// arguments from it, and the fuzzed port its next answer. Once the input runs out every read gives
// 0, and Empty() tells the port to answer the way that ends every request at once.
#ifndef PRNINFO_FUZZ_SCRIPT_READER_H
#define PRNINFO_FUZZ_SCRIPT_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

class ScriptReader {
public:
    ScriptReader(const uint8_t* data, size_t size) : m_pData(data), m_nLeft(size) {}

    bool Empty() const { return m_nLeft == 0; }

    uint8_t Byte() {
        if (m_nLeft == 0) return 0;
        --m_nLeft;
        return *m_pData++;
    }
    // Little-endian, as the hand-made scripts are written.
    uint16_t Word16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t Word32() {
        const uint32_t low = Word16();
        return low | static_cast<uint32_t>(Word16()) << 16;
    }
    // Copies up to count bytes to out; returns how many there were.
    size_t Take(uint8_t* out, size_t count) {
        const size_t taken = count < m_nLeft ? count : m_nLeft;
        if (taken != 0) std::memcpy(out, m_pData, taken);
        m_pData += taken;
        m_nLeft -= taken;
        return taken;
    }

private:
    const uint8_t* m_pData;
    size_t m_nLeft;
};

#endif
