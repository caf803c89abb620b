// SPDX-License-Identifier: Apache-2.0
// A zero-filled byte buffer owned for one operation; allocation never throws, and the buffer is
// released on every path out of the scope that holds it.
#ifndef PRNINFO_OWNED_BYTES_H
#define PRNINFO_OWNED_BYTES_H

#include <cstdint>
#include <cstring>
#include <new>

class OwnedBytes {
public:
    explicit OwnedBytes(uint32_t size) : m_pData(new (std::nothrow) uint8_t[size]) {
        if (m_pData != nullptr) std::memset(m_pData, 0, size);
    }
    ~OwnedBytes() { delete[] m_pData; }
    OwnedBytes(const OwnedBytes&) = delete;
    OwnedBytes& operator=(const OwnedBytes&) = delete;

    explicit operator bool() const { return m_pData != nullptr; }
    uint8_t* Get() const { return m_pData; }
    // Hands the buffer to a new owner.
    uint8_t* Release() {
        uint8_t* data = m_pData;
        m_pData = nullptr;
        return data;
    }

private:
    uint8_t* m_pData;
};

#endif
