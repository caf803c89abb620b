// SPDX-License-Identifier: Apache-2.0
#include "in_process_port.h"

#include <algorithm>
#include <new>

#include "sim_target.h"

namespace prninfo::sim {

using std::chrono::milliseconds;

// The session and the name slot are built from m_device and not from the parameter, which the move
// has left empty. This relies on m_device being declared before them in the class. The device must
// not be null, since its profile is read here.
InProcessPort::InProcessPort(std::shared_ptr<Device> device, FaultSettings faults, ReadRules rules,
                             std::shared_ptr<Clock> clock)
    : m_device(std::move(device)),
      m_clock(std::move(clock)),
      m_session(m_device, std::move(faults)),
      m_rules(rules),
      m_nameSlot(m_device->profile().printerName) {
    m_hNameProvider = 1;
    m_pfnGetPrinterName = m_nameSlot.Function();
    // A wire speed makes this a serial line: the quiet gap spans at least four characters, as a
    // serial transport's does.
    if (m_session.faults().baud > 0) {
        // Four characters are 40 bits, so 40000 / baud milliseconds, rounded up: 9600 baud gives
        // 49599 / 9600 = 5 and raises a gap of 2 to 5, while 115200 baud gives 1 and leaves the 2.
        const uint32_t fourCharactersMs =
            (40000 + m_session.faults().baud - 1) / m_session.faults().baud;
        m_rules.gapMs = std::max(m_rules.gapMs, fourCharactersMs);
    }
}

InProcessPort::~InProcessPort() = default;

TimePoint InProcessPort::Bounded(TimePoint when) const {
    return m_hasDeadline ? std::min(when, m_deadline) : when;
}

void InProcessPort::SetDeadline(TimePoint deadline) {
    m_hasDeadline = true;
    m_deadline = deadline;
}

uint32_t InProcessPort::LinkDownStatus() const {
    return m_session.faults().dropStatus == DropStatus::NotReady ? PORT_ERR_NOT_READY
                                                                 : PORT_ERR_OFFLINE;
}

uint32_t InProcessPort::BusyStatus() const {
    switch (m_session.faults().busyWrite) {
        case BusyWrite::Busy:
            return PORT_ERR_WRITE_BUSY;
        // Success, with the count still at the 0 WriteUnguarded put there: only the count tells
        // the caller that no byte was taken.
        case BusyWrite::Nothing:
            return PORT_OK;
        case BusyWrite::Retry:
            break;
    }
    return PORT_ERR_WRITE_RETRY;
}

uint32_t InProcessPort::CheckStatusUnguarded() {
    const TimePoint now = m_clock->Now();
    if (PastDeadline(now)) return PORT_ERR_IO_5;
    return m_session.LinkDown(now) ? LinkDownStatus() : PORT_OK;
}

uint32_t InProcessPort::WriteUnguarded(const uint8_t* bytes, uint32_t length, uint32_t* count,
                                       uint32_t /*timeout*/) {
    if (count != nullptr) *count = 0;
    const TimePoint now = m_clock->Now();
    // The deadline outranks a dropped link, and both outrank a busy device. An empty write goes
    // through the same tests, so it reports these states too.
    if (PastDeadline(now)) return PORT_ERR_IO_5;
    if (m_session.LinkDown(now)) return LinkDownStatus();
    if (m_session.Busy(now)) return BusyStatus();
    if (bytes == nullptr || length == 0) return PORT_OK;
    // What came before the command cannot be its reply: left there, it would be taken for one.
    m_session.DropArrived(now);
    const uint32_t most = m_session.faults().partialWrite;
    // With partialWrite at 2, a command of 3 bytes is taken as 2 with PORT_OK, and the caller has
    // to send the third in another write.
    const uint32_t taken = most != 0 && most < length ? most : length;
    m_session.Receive(bytes, taken, now);
    if (count != nullptr) *count = taken;
    // Only a write that handed bytes to the session arms the long first-byte wait of the next
    // read.
    m_awaitingFirstByte = true;
    return PORT_OK;
}

uint32_t InProcessPort::ReadUnguarded(uint8_t* buffer, uint32_t capacity, uint32_t* count,
                                      uint32_t /*timeout*/) {
    if (count != nullptr) *count = 0;
    if (buffer == nullptr || count == nullptr || capacity == 0) return PORT_ERR_IO_5;
    if (PastDeadline(m_clock->Now())) return PORT_ERR_IO_5;

    if (m_awaitingFirstByte) {
        // Cleared before the sleep, so one write buys one wait: a further read takes at once what
        // is there.
        m_awaitingFirstByte = false;
        // With waitMs at 100, a byte due in 5 ms ends the sleep after 5 ms; with none due, or one
        // due in 150 ms, it lasts the full 100 ms or until an earlier deadline.
        const TimePoint limit = Bounded(m_clock->Now() + milliseconds(m_rules.waitMs));
        const std::optional<TimePoint> next = m_session.NextByteTime();
        m_clock->SleepUntil(next && *next <= limit ? *next : limit);
    }

    uint32_t taken = static_cast<uint32_t>(m_session.Take(m_clock->Now(), buffer, capacity));
    // The link is looked at only when nothing was taken, so bytes already in the buffer reach the
    // caller even if it has dropped.
    if (taken == 0) {
        if (m_session.LinkDown(m_clock->Now())) return LinkDownStatus();
        return StillComing() ? PORT_ERR_READ_PENDING : PORT_ERR_NO_DATA;
    }
    // Gather what follows within the quiet gap, so a reply split on the way comes whole.
    while (taken < capacity && buffer[taken - 1] != 0x00) {
        // The gap is measured anew after each take. With gapMs at 2, a piece due within 2 ms is
        // joined to the reply and one due in 3 ms is left for a later read.
        const std::optional<TimePoint> next = m_session.NextByteTime();
        const TimePoint limit = Bounded(m_clock->Now() + milliseconds(m_rules.gapMs));
        if (!next || *next > limit) {
            // A real line gives no sign that nothing follows: the gap is waited out.
            m_clock->SleepUntil(limit);
            break;
        }
        m_clock->SleepUntil(*next);
        taken +=
            static_cast<uint32_t>(m_session.Take(m_clock->Now(), buffer + taken, capacity - taken));
    }
    *count = taken;
    // With pending reads this can be PORT_ERR_READ_PENDING while *count is above 0: the bytes
    // gathered so far are in the buffer and more will follow.
    return StillComing() ? PORT_ERR_READ_PENDING : PORT_OK;
}

bool InProcessPort::StillComing() const {
    return m_session.faults().pendingReads && m_session.NextByteTime().has_value();
}

uint32_t InProcessPort::PurgeInputUnguarded() {
    m_session.DropArrived(m_clock->Now());
    return PORT_OK;
}

// The library calls these and cannot take an exception: one becomes a failure status.
template <typename Call>
uint32_t Guarded(uint32_t* count, Call call) noexcept {
    // Both handlers clear the count, so a failure status goes with 0 bytes.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        if (count != nullptr) *count = 0;
        return PORT_ERR_MEMORY;
    } catch (...) {
        if (count != nullptr) *count = 0;
        return PORT_ERR_DEVICE;
    }
}

uint32_t InProcessPort::CheckStatus() {
    return Guarded(nullptr, [&] { return CheckStatusUnguarded(); });
}

uint32_t InProcessPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                              uint32_t timeout) {
    return Guarded(count, [&] { return WriteUnguarded(bytes, length, count, timeout); });
}

uint32_t InProcessPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count,
                             uint32_t timeout) {
    return Guarded(count, [&] { return ReadUnguarded(buffer, capacity, count, timeout); });
}

uint32_t InProcessPort::PurgeInput() {
    return Guarded(nullptr, [&] { return PurgeInputUnguarded(); });
}

std::unique_ptr<InProcessPort> OpenInProcessPort(const std::string& target, std::string* error,
                                                 std::shared_ptr<Clock> clock) {
    std::string ignored;
    std::string* message = error != nullptr ? error : &ignored;
    try {
        SimTarget parsed;
        if (!ParseSimTarget(target, &parsed, message)) return nullptr;
        // Needed before SetWear, which is given this clock's present time; the port then runs on
        // the same clock.
        if (!clock) clock = MakeRealClock();
        auto device = std::make_shared<Device>(parsed.profile);
        device->SetWear(parsed.wearLinesPerSecond, clock->Now());
        return std::make_unique<InProcessPort>(device, parsed.profile.faults, parsed.readRules,
                                               clock);
    } catch (const std::exception& e) {
        *message = std::string("sim: ") + e.what();
        return nullptr;
    }
}

// The null clock makes the other overload create a real one.
std::unique_ptr<InProcessPort> OpenInProcessPort(const std::string& target, std::string* error) {
    return OpenInProcessPort(target, error, nullptr);
}

}  // namespace prninfo::sim
