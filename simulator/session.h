// SPDX-License-Identifier: Apache-2.0
// One client's conversation with a device: the bytes it wrote, decoded into commands, and the
// replies scheduled on the clock as the faults say (answer time, jitter, pieces with gaps,
// garbage, wrong replies, bytes nobody asked for, wire speed, busy time, a link that drops).
// Not locked: one session, one thread.
#ifndef PRNINFO_SIM_SESSION_H
#define PRNINFO_SIM_SESSION_H

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "clock.h"
#include "command_decoder.h"
#include "device.h"
#include "faults.h"

namespace prninfo::sim {

class Session {
public:
    // What happened to each command, for logs: its reply (none when unanswered) and whether a
    // fault silenced it.
    using Observer =
        std::function<void(const Command&, const std::optional<Bytes>& reply, bool silenced)>;

    Session(std::shared_ptr<Device> device, FaultSettings faults);

    void SetObserver(Observer observer) { m_observer = std::move(observer); }

    // Bytes from the client arriving at `now`. Commands that come while the device is busy are
    // taken when it is free again.
    void Receive(const uint8_t* bytes, size_t length, TimePoint now);

    // Moves out the reply bytes that have arrived by `now`, at most `capacity`.
    size_t Take(TimePoint now, uint8_t* out, size_t capacity);
    // When the next reply byte arrives, if one is on its way.
    std::optional<TimePoint> NextByteTime() const;
    // Drops what has arrived by `now`; bytes still on their way come later.
    void DropArrived(TimePoint now);

    bool Busy(TimePoint now) const { return now < m_busyUntil; }
    bool LinkDown(TimePoint now) const;
    uint64_t Commands() const { return m_commands; }
    uint64_t DiscardedInput() const { return m_decoder.DiscardedBytes(); }
    const FaultSettings& faults() const { return m_faults; }
    Device& device() { return *m_device; }

    // Replies beyond this many bytes waiting are dropped: a client that never reads cannot make
    // the session grow without bound.
    static constexpr size_t kMaxQueuedBytes = 64 * 1024;

private:
    struct TimedByte {
        TimePoint at;
        uint8_t byte;
        bool stray;  // sent on the device's own, not as a reply
    };

    void Handle(const Command& command, TimePoint at);
    void Schedule(const Bytes& reply, TimePoint at);
    void ScheduleStray(TimePoint after);
    void CancelStrayAfter(TimePoint at);
    Bytes Junk(uint32_t count);
    Duration ByteTime() const;

    std::shared_ptr<Device> m_device;
    FaultSettings m_faults;
    CommandDecoder m_decoder;
    std::deque<TimedByte> m_queue;
    TimePoint m_lastScheduled{};
    TimePoint m_busyUntil{};
    uint64_t m_commands = 0;
    std::mt19937 m_random;
    Observer m_observer;
};

}  // namespace prninfo::sim

#endif
