// Every link event, as the status a port reports and the result code a host then sees from the
// real library.
#include <gtest/gtest.h>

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

}  // namespace
