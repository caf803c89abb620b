// SPDX-License-Identifier: Apache-2.0
#include "counting_port.h"

namespace bench {

// Forwards reads and writes to the wrapped port first, then adds the outcome to the traffic totals
// and returns the status unchanged. The name function and its provider are copied once here, so
// later changes to the inner port's fields are not seen.
CountingPort::CountingPort(CDevicePort& inner) : m_inner(inner) {
    m_hNameProvider = inner.m_hNameProvider;
    m_pfnGetPrinterName = inner.m_pfnGetPrinterName;
}

uint32_t CountingPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
    const uint32_t status = m_inner.Read(buffer, capacity, count, timeout);
    ++traffic.reads;
    if (*count == 0) ++traffic.polls;
    // Capped at the capacity: a reported count of 300 for a 256-byte buffer adds 256.
    traffic.bytesIn += *count <= capacity ? *count : capacity;
    return status;
}

uint32_t CountingPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                             uint32_t timeout) {
    const uint32_t status = m_inner.Write(bytes, length, count, timeout);
    ++traffic.writes;
    traffic.bytesOut += *count <= length ? *count : length;
    return status;
}

}  // namespace bench
