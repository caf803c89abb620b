// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets share: the check that stops a run, and a copy of the input in a heap
// block of exactly its length, so that AddressSanitizer sees where it ends.
#ifndef PRNINFO_FUZZ_CHECK_H
#define PRNINFO_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// A promise of the code under test was broken: stop so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)               \
    do {                                    \
        if (!(condition)) __builtin_trap(); \
    } while (0)

// Written into every destination beforehand, so a check can tell what the code left alone.
constexpr uint8_t kUntouchedByte = 0xEE;

class ExactBuffer {
public:
    // A block of size bytes, each set to fill; new[] of 0 bytes gives a block ASan guards too.
    ExactBuffer(size_t size, uint8_t fill) : m_pData(new uint8_t[size]), m_nSize(size) {
        if (size != 0) std::memset(m_pData.get(), fill, size);
    }
    ExactBuffer(const uint8_t* bytes, size_t size) : m_pData(new uint8_t[size]), m_nSize(size) {
        if (size != 0) std::memcpy(m_pData.get(), bytes, size);
    }

    uint8_t* Data() const { return m_pData.get(); }
    size_t Size() const { return m_nSize; }
    int32_t Length() const { return static_cast<int32_t>(m_nSize); }

    // Whether bytes [from, Size()) all still hold kUntouchedByte.
    bool UntouchedFrom(size_t from) const {
        for (size_t i = from; i < m_nSize; ++i) {
            if (m_pData[i] != kUntouchedByte) return false;
        }
        return true;
    }

private:
    std::unique_ptr<uint8_t[]> m_pData;
    size_t m_nSize;
};

#endif
