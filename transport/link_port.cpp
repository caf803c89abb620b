// SPDX-License-Identifier: Apache-2.0
#include "link_port.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace prninfo::transport {
namespace {

// Input dropped by one purge at most, so a device that never stops cannot hold it.
constexpr size_t kPurgeBytes = 256 * 1024;
constexpr size_t kSinkBytes = 256;
// Copies of one reply dropped at most: a device repeating itself cannot hold a read forever.
constexpr int kCopiesDropped = 4;

}  // namespace

LinkPort::LinkPort(std::string uri, std::string transport, std::unique_ptr<Link> link,
                   const LinkOptions& options, std::optional<std::string> name)
    : m_uri(std::move(uri)),
      m_transport(std::move(transport)),
      m_link(std::move(link)),
      m_options(options),
      m_timing({options.wait, options.gap, options.timeout}) {
    if (name) {
        m_nameSlot = std::make_unique<PrinterNameSlot>(std::move(*name));
        m_nameSlot->Install(this);
    }
}

LinkPort::~LinkPort() = default;

Clock::time_point LinkPort::Bounded(Clock::time_point until) const {
    return std::min(until, m_deadline);
}

bool LinkPort::PastDeadline() const {
    return Clock::now() >= m_deadline;
}

uint32_t LinkPort::Fail(LinkEvent event) {
    if (IsLinkLost(event)) m_lost = event;
    return PortStatusOf(event);
}

uint32_t LinkPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t) {
    if (count == nullptr) return PORT_ERR_IO_5;
    *count = 0;
    if (buffer == nullptr || capacity == 0) return PORT_ERR_IO_5;
    try {
        return ReadChecked(buffer, capacity, count);
    } catch (...) {
        return PORT_ERR_MEMORY;
    }
}

// While a reply is due every read waits for its first byte, until the time this device's answers
// have been taking; then it gathers until the line has been quiet for the gap, so a reply split
// on the way is handed over whole.
uint32_t LinkPort::ReadChecked(uint8_t* buffer, uint32_t capacity, uint32_t* count) {
    if (m_lost != LinkEvent::kOk) return PortStatusOf(m_lost);
    if (m_pending != LinkEvent::kOk) return PortStatusOf(std::exchange(m_pending, LinkEvent::kOk));
    if (PastDeadline()) return PortStatusOf(LinkEvent::kDeadline);

    const Clock::time_point firstByteBy =
        m_timing.ReplyDue() ? m_timing.FirstByteBy() : Clock::time_point{};
    size_t held = 0;
    LinkEvent event = m_link->Receive(buffer, capacity, &held, Bounded(firstByteBy));
    if (event != LinkEvent::kOk) return Fail(event);
    if (held == 0) {
        m_timing.NothingCame();
        return PortStatusOf(LinkEvent::kNoData);
    }
    Clock::time_point first = Clock::now();
    Clock::time_point last = first;
    bool cutShort = Gather(buffer, capacity, &held, &last);
    for (int copies = 0; copies < kCopiesDropped && !cutShort; ++copies) {
        if (!TakeAnswerForCopy(buffer, capacity, &held)) break;
        first = last = Clock::now();
        cutShort = Gather(buffer, capacity, &held, &last);
    }
    m_timing.Received(buffer, held, first, last, cutShort);
    *count = static_cast<uint32_t>(held);
    return PORT_OK;
}

// A failure met here is kept: a lost link for every call from now on, another for the next call,
// as bytes are already held for this one.
bool LinkPort::ReceiveMore(uint8_t* buffer, uint32_t capacity, size_t held, size_t* more,
                           Clock::time_point until) {
    const LinkEvent event = m_link->Receive(buffer + held, capacity - held, more, Bounded(until));
    if (event == LinkEvent::kOk) return true;
    if (IsLinkLost(event)) {
        m_lost = event;
    } else {
        m_pending = event;
    }
    return false;
}

bool LinkPort::Gather(uint8_t* buffer, uint32_t capacity, size_t* held, Clock::time_point* last) {
    // From the first byte: a wait longer than the timeout must not cut the reply it waited for.
    const Clock::time_point gatherBy = Clock::now() + m_options.timeout;
    // Every reply block of these devices ends with 00: no need to wait out the gap after one.
    while (*held < capacity && buffer[*held - 1] != 0x00) {
        const Clock::time_point quietBy = std::min(Clock::now() + m_timing.Gap(), gatherBy);
        size_t more = 0;
        if (!ReceiveMore(buffer, capacity, *held, &more, quietBy)) return false;
        if (more == 0) return quietBy == gatherBy;
        *held += more;
        *last = Clock::now();
    }
    return buffer[*held - 1] != 0x00;
}

// The reply in the buffer may begin with a copy of the last one: what follows it, or what comes
// while its first byte is waited for, is this command's answer and takes the copy's place. False
// when nothing came.
bool LinkPort::TakeAnswerForCopy(uint8_t* buffer, uint32_t capacity, size_t* held) {
    if (m_pending != LinkEvent::kOk || m_lost != LinkEvent::kOk) return false;
    const size_t copy = m_timing.LeadingCopy(buffer, *held);
    if (copy == 0) return false;
    if (copy < *held) {
        std::memmove(buffer, buffer + copy, *held - copy);
        *held -= copy;
        return true;
    }
    if (*held >= capacity) return false;
    size_t more = 0;
    if (!ReceiveMore(buffer, capacity, *held, &more, m_timing.FirstByteBy()) || more == 0) {
        return false;
    }
    std::memmove(buffer, buffer + *held, more);
    *held = more;
    return true;
}

LinkEvent LinkPort::DropPending(size_t limit) {
    uint8_t sink[kSinkBytes];
    for (size_t dropped = 0; dropped < limit;) {
        size_t got = 0;
        LinkEvent event = m_link->Receive(sink, sizeof sink, &got, Clock::time_point{});
        if (event != LinkEvent::kOk) return event;
        if (got == 0) break;
        m_timing.StaleCame(sink, got, Clock::now(), false);
        dropped += got;
    }
    return LinkEvent::kOk;
}

// A reply that did not come may still be on its way, and the rest of one that came cut is: either
// would be read as the reply to the command about to go out.
LinkEvent LinkPort::DropStale() {
    LinkEvent event = DropPending(kPurgeBytes);
    if (event != LinkEvent::kOk) return event;
    // A device that never goes quiet holds the command back no longer than this.
    const Clock::time_point giveUpAt = Clock::now() + m_options.timeout;
    for (;;) {
        const Clock::time_point until = Bounded(std::min(m_timing.StaleUntil(), giveUpAt));
        if (Clock::now() >= until) break;
        uint8_t sink[kSinkBytes];
        size_t got = 0;
        event = m_link->Receive(sink, sizeof sink, &got, until);
        if (event != LinkEvent::kOk) return event;
        if (got > 0) m_timing.StaleCame(sink, got, Clock::now(), true);
    }
    if (PastDeadline()) return LinkEvent::kDeadline;
    m_timing.Settled();
    return LinkEvent::kOk;
}

uint32_t LinkPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count, uint32_t) {
    if (count == nullptr) return PORT_ERR_IO_5;
    *count = 0;
    if (bytes == nullptr && length > 0) return PORT_ERR_IO_5;
    if (m_lost != LinkEvent::kOk) return PortStatusOf(m_lost);
    if (PastDeadline()) return PortStatusOf(LinkEvent::kDeadline);
    m_pending = LinkEvent::kOk;
    LinkEvent event = DropStale();
    if (event != LinkEvent::kOk) return Fail(event);
    size_t sent = 0;
    event = m_link->Send(bytes, length, &sent, Bounded(Clock::now() + m_options.timeout));
    *count = static_cast<uint32_t>(std::min<size_t>(sent, length));
    if (sent > 0) m_timing.CommandSent(Clock::now(), bytes, std::min<size_t>(sent, length));
    if (event == LinkEvent::kOk) return PORT_OK;
    if (PastDeadline()) return PortStatusOf(LinkEvent::kDeadline);
    return Fail(event);
}

uint32_t LinkPort::CheckStatus() {
    if (m_lost != LinkEvent::kOk) return PortStatusOf(m_lost);
    if (PastDeadline()) return PortStatusOf(LinkEvent::kDeadline);
    LinkEvent event = m_link->State();
    return event == LinkEvent::kOk ? PORT_OK : Fail(event);
}

uint32_t LinkPort::PurgeInput() {
    m_pending = LinkEvent::kOk;
    if (m_lost != LinkEvent::kOk) return PortStatusOf(m_lost);
    // Through the timing first, so that a late reply dropped here still teaches how slow the
    // device is; then whatever the link holds besides.
    LinkEvent event = DropPending(kPurgeBytes);
    if (event == LinkEvent::kOk) event = m_link->Discard();
    return event == LinkEvent::kOk ? PORT_OK : Fail(event);
}

}  // namespace prninfo::transport
