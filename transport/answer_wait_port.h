// SPDX-License-Identifier: Apache-2.0
// A device stays silent on a command it does not have, and the library waits about five seconds
// (thirty for a direct counter read) before it gives up. Once a device has shown how fast it
// answers, this port gives up on a silent command much sooner, never before the floor: once the
// port below would take no reply as this command's any more (its ReplyHorizon), so that a command
// given up on was met with silence, not with a late answer; below a port that does not learn,
// after ten times the slowest answer seen.
#ifndef PRNINFO_TRANSPORT_ANSWER_WAIT_PORT_H
#define PRNINFO_TRANSPORT_ANSWER_WAIT_PORT_H

#include <chrono>
#include <memory>

#include "forwarding_port.h"

namespace prninfo::transport {

// The floor of the wait for a device that answers within tens of milliseconds: it takes a
// device lacking several parts well within the few seconds a scrape allows.
constexpr std::chrono::milliseconds kDefaultAnswerWait{300};

class AnswerWaitPort final : public ForwardingPort {
public:
    using Clock = std::chrono::steady_clock;

    // floor zero: never give up early.
    AnswerWaitPort(std::unique_ptr<Port> inner, Clock::duration floor);

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;

    // Between library calls; zero: never give up early.
    void SetFloor(Clock::duration floor) { m_floor = floor; }

    // Whether the last library call ended because this port gave up; clears the mark. The next
    // command clears it too, so a mark nobody took never tells about a later call.
    bool TakeGaveUp();

    // The status a given-up read returns: it ends the reception at once.
    static constexpr uint32_t kGaveUpStatus = PORT_ERR_IO_8;

private:
    Clock::duration Limit() const;

    Clock::duration m_floor;
    Clock::duration m_slowest{0};
    bool m_answered = false;
    bool m_waiting = false;  // a command went and no byte has come back yet
    Clock::time_point m_written;
    bool m_gaveUp = false;
};

}  // namespace prninfo::transport

#endif
