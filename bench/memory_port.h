// SPDX-License-Identifier: Apache-2.0
// A printer in memory that answers every command at once: its whole reply comes with the first
// Read after the command, with status 0, which ends the library's reception on that read. So
// the library never polls a second time and never pauses (each pause would be a real sleep in
// the shipped library), and a Read with nothing pending shows that it tried to: the benchmarks
// count those. The port allocates nothing and counts what crosses it.
#ifndef PRNINFO_BENCH_MEMORY_PORT_H
#define PRNINFO_BENCH_MEMORY_PORT_H

#include <cstdint>

#include "prninfo.h"

namespace bench {

struct Traffic {
    uint64_t writes = 0;
    uint64_t reads = 0;
    uint64_t bytesOut = 0;  // accepted by Write
    uint64_t bytesIn = 0;   // delivered by Read
    uint64_t polls = 0;     // reads with no reply pending: the library would have paused
    uint64_t unknown = 0;   // commands the port has no answer for
};

struct Reply {
    const uint8_t* bytes;
    uint32_t length;  // 0: the command is only sent (a reset)
};

// The answer to a whole command.
Reply AnswerTo(const uint8_t* command, uint32_t length, bool* known);

class MemoryPort : public CDevicePort {
public:
    MemoryPort();

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override { return PORT_OK; }
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override;

    Traffic traffic;

private:
    Reply m_pending{nullptr, 0};
};

}  // namespace bench

#endif
