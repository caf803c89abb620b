// SPDX-License-Identifier: Apache-2.0
#include "session.h"

#include <algorithm>

#include "wrong_replies.h"

namespace prninfo::sim {

using std::chrono::milliseconds;

// Turns the bytes a client writes into reply bytes with arrival times. Receive decodes commands
// and gives each to Handle, which asks the device, applies the faults and queues the answer byte
// by byte; Take and DropArrived later remove what is due from the front. The caller supplies the
// time. Jitter and junk draw from one seeded generator, so adding or reordering a draw changes the
// later ones.
Session::Session(std::shared_ptr<Device> device, FaultSettings faults)
    : m_device(std::move(device)), m_faults(std::move(faults)), m_random(m_faults.seed) {}

void Session::Receive(const uint8_t* bytes, size_t length, TimePoint now) {
    m_decoder.Feed(bytes, length, [&](const Command& command) {
        // A link that is going down takes nothing more.
        if (m_faults.dropAfter != 0 && m_commands >= m_faults.dropAfter) return;
        // With 100 ms of busy time, three commands reaching an idle device together at 0 start at
        // 0, 100 and 200 ms.
        const TimePoint at = std::max(now, m_busyUntil);
        Handle(command, at);
        if (m_faults.busyMs > 0) m_busyUntil = at + milliseconds(m_faults.busyMs);
    });
}

void Session::Handle(const Command& command, TimePoint at) {
    // Counted before the answer is known, so unanswered and silenced commands also count towards
    // dropAfter.
    ++m_commands;
    const std::optional<Reply> answer = m_device->Respond(command, at);
    const bool silenced = answer.has_value() && m_faults.IsSilent(command);
    std::optional<Bytes> reply;
    if (answer && !silenced) reply = WrongReply(m_faults, command, *answer);
    if (m_observer) m_observer(command, reply, silenced);
    if (!reply) return;
    // A device busy answering sends nothing of its own.
    CancelStrayAfter(at);
    Schedule(*reply, at);
    ScheduleStray(m_lastScheduled);
}

// Baud 0 means no wire time and must return before the division. At 9600 baud a byte takes about
// 1.04 ms.
Duration Session::ByteTime() const {
    if (m_faults.baud == 0) return Duration::zero();
    // Ten bits a byte: start, eight data bits, stop.
    return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(10'000'000'000LL) /
                                                m_faults.baud);
}

Bytes Session::Junk(uint32_t count) {
    Bytes bytes;
    for (uint32_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(0x80 | (m_random() & 0x7F)));  // never a header
    return bytes;
}

void Session::Schedule(const Bytes& reply, TimePoint at) {
    Bytes bytes = Junk(m_faults.garbageBytes);
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    // Drops the reply whole, never a part of it, and leaves m_lastScheduled as it was.
    if (m_queue.size() + bytes.size() > kMaxQueuedBytes) return;

    Duration answer = milliseconds(m_faults.answerMs);
    // The + 1 makes the full jitter reachable: 2 ms draws from 0 to 2000 microseconds.
    if (m_faults.jitterMs > 0)
        answer += std::chrono::microseconds(m_random() % (m_faults.jitterMs * 1000ull + 1));
    TimePoint t = std::max(at, m_lastScheduled) + answer;
    const Duration byteTime = ByteTime();
    for (size_t i = 0; i < bytes.size(); ++i) {
        // With pieces of 3 the pause falls before bytes 3, 6 and so on, counted from 0 with the
        // garbage included.
        if (m_faults.splitBytes > 0 && i > 0 && i % m_faults.splitBytes == 0)
            t += milliseconds(m_faults.splitGapMs);
        t += byteTime;
        m_queue.push_back({t, bytes[i], false});
    }
    m_lastScheduled = t;
}

// Right behind the reply, or once the device has been idle for a while.
void Session::ScheduleStray(TimePoint after) {
    if (m_faults.strayBytes == 0) return;
    const Bytes junk = Junk(m_faults.strayBytes);
    if (m_queue.size() + junk.size() > kMaxQueuedBytes) return;
    TimePoint t = after + milliseconds(m_faults.strayAfterMs);
    const Duration byteTime = ByteTime();
    for (uint8_t byte : junk) {
        t += byteTime;
        m_queue.push_back({t, byte, true});
    }
}

// Keeps the queue in time order, which Take needs since it looks only at the front. Schedule
// counts from the last reply byte, not the last stray one, so a later stray byte left in could
// hold back the new reply.
void Session::CancelStrayAfter(TimePoint at) {
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [at](const TimedByte& b) { return b.stray && b.at > at; }),
                  m_queue.end());
}

size_t Session::Take(TimePoint now, uint8_t* out, size_t capacity) {
    size_t taken = 0;
    while (taken < capacity && !m_queue.empty() && m_queue.front().at <= now) {
        out[taken++] = m_queue.front().byte;
        m_queue.pop_front();
    }
    return taken;
}

std::optional<TimePoint> Session::NextByteTime() const {
    if (m_queue.empty()) return std::nullopt;
    return m_queue.front().at;
}

void Session::DropArrived(TimePoint now) {
    while (!m_queue.empty() && m_queue.front().at <= now) m_queue.pop_front();
}

bool Session::LinkDown(TimePoint now) const {
    if (m_faults.dropAfter == 0 || m_commands < m_faults.dropAfter) return false;
    // Waits for the last queued byte, stray ones included, so the final reply still arrives before
    // the link goes down.
    return m_queue.empty() || m_queue.back().at <= now;
}

}  // namespace prninfo::sim
