// SPDX-License-Identifier: Apache-2.0
// Every link event, as the status a port reports and the result code a host then sees from the
// real library.
#include <gtest/gtest.h>

#include <algorithm>

#include "link_port.h"
#include "prninfo.h"

using namespace prninfo::transport;

namespace {

// A link whose state is whatever the test sets: the real links cannot be made to run out of
// buffers or be denied on demand.
class StateLink final : public Link {
public:
    explicit StateLink(LinkEvent* state) : m_state(state) {}
    LinkEvent Receive(uint8_t*, size_t, size_t* received, Clock::time_point) override {
        *received = 0;
        return LinkEvent::kOk;
    }
    LinkEvent Send(const uint8_t*, size_t length, size_t* sent, Clock::time_point) override {
        *sent = length;
        return LinkEvent::kOk;
    }
    LinkEvent Discard() override { return LinkEvent::kOk; }
    LinkEvent State() override { return *m_state; }

private:
    LinkEvent* m_state;
};

struct EventCase {
    LinkEvent event;
    uint32_t status;
    int32_t resultCode;
    bool lost;
};

TEST(LinkStatus, EachEventGivesItsStatusAndTheHostsResultCode) {
    const EventCase cases[] = {
        {LinkEvent::kNoData, 0x80000003, RC_ERR_NO_RESPONSE, false},
        {LinkEvent::kEndOfStream, 0x80000001, RC_ERR_PORT_OFFLINE, true},
        {LinkEvent::kReset, 0x80000001, RC_ERR_PORT_OFFLINE, true},
        {LinkEvent::kRefused, 0x80000001, RC_ERR_PORT_OFFLINE, true},
        {LinkEvent::kUnreachable, 0x80000001, RC_ERR_PORT_OFFLINE, true},
        {LinkEvent::kDeviceGone, 0x80000001, RC_ERR_PORT_OFFLINE, true},
        {LinkEvent::kWritePartial, 0x80000007, RC_ERR_PORT_IO, false},
        {LinkEvent::kWriteStalled, 0x8000000B, RC_ERR_PORT_BUSY, false},
        {LinkEvent::kDenied, 0x80000008, RC_ERR_PORT_IO, false},
        {LinkEvent::kNoMemory, 0x80000004, RC_ERR_MEMORY, false},
        {LinkEvent::kIoError, 0x80000005, RC_ERR_PORT_IO, false},
        {LinkEvent::kDeadline, 0x80000006, RC_ERR_PORT_IO, false},
    };
    for (const EventCase& row : cases) {
        SCOPED_TRACE(Describe(row.event));
        EXPECT_EQ(PortStatusOf(row.event), row.status);
        LinkEvent state = row.event;
        LinkPort port("test:", "test", std::make_unique<StateLink>(&state), LinkOptions{},
                      std::nullopt);
        PrnInfoHandle handle = Initialize(&port);
        ASSERT_NE(handle, nullptr);
        uint32_t value = 0;
        // The library asks the port's state before every command.
        EXPECT_EQ(GetLineFeedCounter(handle, &value), row.resultCode);
        state = LinkEvent::kOk;
        EXPECT_EQ(port.CheckStatus(), row.lost ? row.status : 0u) << "a lost link stays lost";
        Finalize(&handle);
    }
}

// A link whose reply breaks off: part of it, then the event, then nothing amiss to see, as a
// driver that reports an unplugged adapter once and then only an empty line. Real links keep
// reporting their loss, so they cannot show a port that forgets it.
class BreakingLink final : public Link {
public:
    explicit BreakingLink(LinkEvent event) : m_event(event) {}
    LinkEvent Receive(uint8_t* buffer, size_t capacity, size_t* received,
                      Clock::time_point) override {
        *received = 0;
        if (!m_written || m_step >= 2) return LinkEvent::kOk;
        if (m_step++ == 1) return m_event;
        const uint8_t part[] = {0x5F, 0x31, 0x32};
        *received = std::min(capacity, sizeof part);
        std::copy(part, part + *received, buffer);
        return LinkEvent::kOk;
    }
    LinkEvent Send(const uint8_t*, size_t length, size_t* sent, Clock::time_point) override {
        m_written = true;
        *sent = length;
        return LinkEvent::kOk;
    }
    LinkEvent Discard() override { return LinkEvent::kOk; }
    LinkEvent State() override { return LinkEvent::kOk; }

private:
    LinkEvent m_event;
    bool m_written = false;
    int m_step = 0;
};

TEST(LinkStatus, ALinkLostWhileAReplyIsGatheredStaysLost) {
    for (LinkEvent event : {LinkEvent::kEndOfStream, LinkEvent::kReset, LinkEvent::kDeviceGone}) {
        SCOPED_TRACE(Describe(event));
        LinkPort port("test:", "test", std::make_unique<BreakingLink>(event), LinkOptions{},
                      std::nullopt);
        uint32_t count = 0;
        const uint8_t command[] = {0x1D, 0x49, 0x41};
        ASSERT_EQ(port.Write(command, sizeof command, &count, PORT_TIMEOUT_INFINITE), PORT_OK);
        uint8_t buffer[PORT_READ_CHUNK] = {};
        // What came before the loss is handed over; the loss is told from then on.
        EXPECT_EQ(port.Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE), PORT_OK);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(port.Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE),
                  PORT_ERR_OFFLINE);
        EXPECT_EQ(port.Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE),
                  PORT_ERR_OFFLINE);
        EXPECT_EQ(port.Write(command, sizeof command, &count, PORT_TIMEOUT_INFINITE),
                  PORT_ERR_OFFLINE);
        EXPECT_EQ(port.CheckStatus(), PORT_ERR_OFFLINE);
        EXPECT_EQ(port.PurgeInput(), PORT_ERR_OFFLINE);
        PrnInfoHandle handle = Initialize(&port);
        char firmware[64] = {};
        EXPECT_EQ(GetFirmVer(handle, firmware, sizeof firmware), RC_ERR_PORT_OFFLINE);
        Finalize(&handle);
    }
}

}  // namespace
