// SPDX-License-Identifier: Apache-2.0
// The trace port sits between the library and a link: running out of memory while it copies the
// bytes of a call must leave the call's outcome as the link gave it, with no exception thrown
// into the library.
#include "trace_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

thread_local bool g_refuse_allocations = false;

class RefusedAllocations {
public:
    RefusedAllocations() { g_refuse_allocations = true; }
    ~RefusedAllocations() { g_refuse_allocations = false; }
};

// Answers every read with the same reply and takes every write whole; allocates nothing.
class ReplyPort final : public prninfo::transport::Port {
public:
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t) override {
        const uint8_t reply[] = {0x5F, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                                 'K',  'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 0x00};
        const uint32_t n = capacity < sizeof reply ? capacity : sizeof reply;
        for (uint32_t i = 0; i < n; ++i) buffer[i] = reply[i];
        *count = n;
        return 0;
    }
    uint32_t Write(const uint8_t*, uint32_t length, uint32_t* count, uint32_t) override {
        *count = length;
        return 0;
    }
    uint32_t CheckStatus() override { return 0; }
    uint32_t BeginExchange() override { return 0; }
    uint32_t EndExchange() override { return 0; }
    uint32_t PurgeInput() override { return 0; }
    std::string Uri() const override { return "reply:"; }
    std::string Transport() const override { return "reply"; }
    void SetDeadline(std::chrono::steady_clock::time_point) override {}
};

TEST(TracePort, NoMemoryForTheBytesKeepsTheCallsOutcomeAndThrowsNothing) {
    std::vector<prninfo::transport::TraceEvent> events;
    events.reserve(4);
    auto port = prninfo::transport::MakeTracePort(
        std::make_unique<ReplyPort>(),
        [&events](const prninfo::transport::TraceEvent& event) { events.push_back(event); });

    uint8_t command[40] = {0x1D, 0x49, 0x41};
    uint8_t reply[128] = {};
    uint32_t written = 0;
    uint32_t read = 0;
    uint32_t write_status = 1;
    uint32_t read_status = 1;
    {
        RefusedAllocations refused;
        EXPECT_NO_THROW(write_status = port->Write(command, sizeof command, &written, 0xFFFFFFFF));
        EXPECT_NO_THROW(read_status = port->Read(reply, sizeof reply, &read, 0xFFFFFFFF));
    }
    EXPECT_EQ(write_status, 0u);
    EXPECT_EQ(written, sizeof command);
    EXPECT_EQ(read_status, 0u);
    EXPECT_EQ(read, 22u);
    EXPECT_EQ(reply[0], 0x5F);
}

}  // namespace

// Throws when the running test refuses allocations, as an exhausted heap would.
void* operator new(std::size_t size) {
    if (g_refuse_allocations) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
