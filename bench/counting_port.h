// SPDX-License-Identifier: Apache-2.0
// A port in front of another that passes every call through and counts what crosses it, so a
// benchmark over a real link or the simulator knows its exchanges and bytes.
#ifndef PRNINFO_BENCH_COUNTING_PORT_H
#define PRNINFO_BENCH_COUNTING_PORT_H

#include "memory_port.h"

namespace bench {

class CountingPort : public CDevicePort {
public:
    // Offers the inner port's name function, if it has one; inner must outlive this port.
    explicit CountingPort(CDevicePort& inner);

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override { return m_inner.CheckStatus(); }
    uint32_t BeginExchange() override { return m_inner.BeginExchange(); }
    uint32_t EndExchange() override { return m_inner.EndExchange(); }
    uint32_t PurgeInput() override { return m_inner.PurgeInput(); }

    Traffic traffic;  // polls: reads that brought nothing

private:
    CDevicePort& m_inner;
};

}  // namespace bench

#endif
