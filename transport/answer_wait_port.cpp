// SPDX-License-Identifier: Apache-2.0
#include "answer_wait_port.h"

#include <algorithm>

namespace prninfo::transport {

AnswerWaitPort::AnswerWaitPort(std::unique_ptr<Port> inner, Clock::duration floor)
    : ForwardingPort(std::move(inner)), m_floor(floor) {}

// A port that learns its device's answer times knows better than ten slowest answers: how long
// a reply may still come before it would be dropped as stale.
AnswerWaitPort::Clock::duration AnswerWaitPort::Limit() const {
    const Clock::duration horizon = ReplyHorizon();
    return std::max(m_floor, horizon > Clock::duration::zero() ? horizon : 10 * m_slowest);
}

uint32_t AnswerWaitPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                               uint32_t timeout) {
    const uint32_t status = Inner().Write(bytes, length, count, timeout);
    m_waiting = true;
    m_gaveUp = false;
    m_written = Clock::now();
    return status;
}

uint32_t AnswerWaitPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count,
                              uint32_t timeout) {
    const uint32_t status = Inner().Read(buffer, capacity, count, timeout);
    if (!m_waiting) return status;
    const Clock::duration waited = Clock::now() - m_written;
    if (count != nullptr && *count > 0) {
        m_waiting = false;
        m_answered = true;
        m_slowest = std::max(m_slowest, waited);
        return status;
    }
    if (status == PORT_ERR_NO_DATA && m_answered && m_floor > Clock::duration::zero() &&
        waited >= Limit()) {
        m_waiting = false;
        m_gaveUp = true;
        return kGaveUpStatus;
    }
    return status;
}

bool AnswerWaitPort::TakeGaveUp() {
    const bool gave_up = m_gaveUp;
    m_gaveUp = false;
    return gave_up;
}

}  // namespace prninfo::transport
