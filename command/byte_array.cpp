// SPDX-License-Identifier: Apache-2.0
#include "byte_array.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kInitialCapacity = 16;

// Doubles, so a run of single-byte appends costs linear time; never past the 32-bit range.
uint32_t GrownCapacity(uint32_t capacity, uint32_t needed) {
    uint64_t grown = capacity < kInitialCapacity ? kInitialCapacity : uint64_t{capacity} * 2;
    if (grown < needed) grown = needed;
    return grown > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(grown);
}

}  // namespace

ByteArray::~ByteArray() {
    delete[] m_pData;
}

bool ByteArray::Append(const uint8_t* bytes, uint32_t count) {
    if (count == 0) return true;
    if (bytes == nullptr || count > UINT32_MAX - m_nSize) return false;
    const uint32_t needed = m_nSize + count;
    if (needed > m_nCapacity) {
        const uint32_t capacity = GrownCapacity(m_nCapacity, needed);
        uint8_t* grown = new (std::nothrow) uint8_t[capacity];
        if (grown == nullptr) return false;
        if (m_nSize != 0) std::memcpy(grown, m_pData, m_nSize);
        // bytes may point into the old storage: copy them before it goes.
        std::memcpy(grown + m_nSize, bytes, count);
        delete[] m_pData;
        m_pData = grown;
        m_nCapacity = capacity;
    } else {
        std::memmove(m_pData + m_nSize, bytes, count);
    }
    m_nSize = needed;
    return true;
}
