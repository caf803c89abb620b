// SPDX-License-Identifier: Apache-2.0
// A growable run of bytes that never throws: a failed growth reports false and keeps what it held.
#ifndef PRNINFO_BYTE_ARRAY_H
#define PRNINFO_BYTE_ARRAY_H

#include <cstdint>

class ByteArray {
public:
    ByteArray() = default;
    ~ByteArray();
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    void Clear() { m_nSize = 0; }
    bool Append(const uint8_t* bytes, uint32_t count);
    bool Append(uint8_t byte) { return Append(&byte, 1); }
    const uint8_t* Data() const { return m_pData; }
    uint32_t Size() const { return m_nSize; }

private:
    uint8_t* m_pData = nullptr;
    uint32_t m_nSize = 0;
    uint32_t m_nCapacity = 0;
};

#endif
