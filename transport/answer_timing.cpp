// SPDX-License-Identifier: Apache-2.0
#include "answer_timing.h"

#include <algorithm>
#include <cstring>

namespace prninfo::transport {
namespace {

using std::chrono::milliseconds;

// The widest gap learned: as wide as gap= may be set.
constexpr AnswerTiming::Clock::duration kWidestGap = milliseconds(1000);

// The first byte of each reply block (5F _, 3D =, 37 of "7MC"); every block ends with 00.
bool OpensBlock(uint8_t byte) {
    return byte == 0x5F || byte == 0x3D || byte == 0x37;
}

}  // namespace

AnswerTiming::AnswerTiming(const Limits& limits) : m_limits(limits), m_gap(limits.gap) {}

AnswerTiming::Clock::duration AnswerTiming::Longest() const {
    return std::max(m_limits.longest, m_limits.wait);
}

AnswerTiming::Clock::duration AnswerTiming::FirstByteWait() const {
    return std::max(m_limits.wait, std::min(2 * m_slowest, Longest()));
}

AnswerTiming::Clock::duration AnswerTiming::Horizon() const {
    if (m_answers < kAnswersToTrust) return Longest();
    Clock::duration horizon = std::min(std::max(10 * m_slowest, kShortestHorizon), Longest());
    return std::max(horizon, FirstByteWait());
}

AnswerTiming::Clock::time_point AnswerTiming::StaleUntil() const {
    switch (m_reply) {
        case Reply::kDue:
            // A command the library expected no reply to was never read after.
            return m_polled ? m_sentAt + Horizon() : Clock::time_point{};
        case Reply::kRest:
            return m_lastByteAt + Horizon();
        case Reply::kSettled:
            break;
    }
    return Clock::time_point{};
}

void AnswerTiming::CommandSent(Clock::time_point at, const uint8_t* bytes, size_t count) {
    if (m_reply != Reply::kDue) {
        m_previous = m_current;
        m_current = KeptReply{};
        m_previousCommand = m_command;
        m_command = KeptReply{};
        m_reply = Reply::kDue;
        m_polled = false;
        m_blockOpen = false;
    }
    // The rest of a command written in parts: its reply is due from its last part.
    m_sentAt = at;
    if (bytes != nullptr) m_command.Add(bytes, count);
}

void AnswerTiming::NothingCame() {
    if (m_reply == Reply::kDue) m_polled = true;
}

void AnswerTiming::Answered(Clock::time_point at) {
    if (m_reply != Reply::kDue) return;
    m_slowest = std::max(m_slowest, at - m_sentAt);
    m_answers = std::min(m_answers + 1, kAnswersToTrust);
}

bool AnswerTiming::FollowBlocks(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == 0x00) {
            m_blockOpen = false;
        } else if (OpensBlock(bytes[i])) {
            m_blockOpen = true;
        }
    }
    return !m_blockOpen;
}

void AnswerTiming::Received(const uint8_t* bytes, size_t count, Clock::time_point first,
                            Clock::time_point last, bool cutShort) {
    if (count == 0) return;
    Answered(first);
    m_current.Add(bytes, count);
    const bool closed = FollowBlocks(bytes, count);
    m_lastByteAt = last;
    m_reply = closed && !cutShort ? Reply::kSettled : Reply::kRest;
}

void AnswerTiming::StaleCame(const uint8_t* bytes, size_t count, Clock::time_point at,
                             bool watched) {
    if (count == 0) return;
    if (m_reply == Reply::kRest && watched) {
        // Pieces of one reply further apart than the gap: gather across such pauses from now on.
        const Clock::duration pause = at - m_lastByteAt;
        if (pause > m_gap) m_gap = std::min({2 * pause, kWidestGap, Longest()});
    }
    // A reply that came after the library gave up waiting for it: the device is that slow. (To
    // a command the library expected no reply to, it says nothing of the device's answers.)
    if (m_polled) Answered(at);
    const bool closed = FollowBlocks(bytes, count);
    m_lastByteAt = at;
    m_reply = closed ? Reply::kSettled : Reply::kRest;
}

size_t AnswerTiming::LeadingCopy(const uint8_t* bytes, size_t count) const {
    if (m_current.length > 0 || !m_current.whole || count == 0 || !OpensBlock(bytes[0])) return 0;
    if (m_command.whole && m_command.length == m_previousCommand.length &&
        m_previousCommand.Holds(m_command.bytes.data(), m_command.length)) {
        return 0;
    }
    size_t copy = 0;
    for (size_t end = 1; end <= count; ++end) {
        if (bytes[end - 1] == 0x00 && m_previous.Holds(bytes, end)) copy = end;
    }
    return copy;
}

void AnswerTiming::KeptReply::Add(const uint8_t* more, size_t count) {
    if (!whole) return;
    if (count > kBytes - length) {
        whole = false;
        return;
    }
    std::memcpy(bytes.data() + length, more, count);
    length += count;
}

bool AnswerTiming::KeptReply::Holds(const uint8_t* part, size_t count) const {
    if (!whole || count > length) return false;
    return std::search(bytes.begin(), bytes.begin() + length, part, part + count) !=
           bytes.begin() + length;
}

void AnswerTiming::Settled() {
    m_reply = Reply::kSettled;
    m_polled = false;
    m_blockOpen = false;
}

}  // namespace prninfo::transport
