#include "link_port.h"

#include <algorithm>
#include <utility>

namespace prninfo::transport {

LinkPort::LinkPort(std::string uri, std::string transport, std::unique_ptr<Link> link,
                   const LinkOptions& options, std::optional<std::string> name)
    : m_uri(std::move(uri)),
      m_transport(std::move(transport)),
      m_link(std::move(link)),
      m_options(options) {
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

// Waits for the first byte only right after a write (the device's answer time), then gathers
// until the line has been quiet for the gap, so a reply split on the way is handed over whole.
uint32_t LinkPort::ReadChecked(uint8_t* buffer, uint32_t capacity, uint32_t* count) {
    if (m_lost != LinkEvent::kOk) return PortStatusOf(m_lost);
    if (m_pending != LinkEvent::kOk) return PortStatusOf(std::exchange(m_pending, LinkEvent::kOk));
    if (PastDeadline()) return PortStatusOf(LinkEvent::kDeadline);

    Clock::time_point firstByteBy = Clock::now() + (m_replyDue ? m_options.wait : Milliseconds(0));
    m_replyDue = false;

    size_t held = 0;
    LinkEvent event = m_link->Receive(buffer, capacity, &held, Bounded(firstByteBy));
    if (event != LinkEvent::kOk) return Fail(event);
    if (held == 0) return PortStatusOf(LinkEvent::kNoData);
    // From the first byte: a wait longer than the timeout must not cut the reply it waited for.
    Clock::time_point gatherBy = Clock::now() + m_options.timeout;

    // Every reply block of these devices ends with 00: no need to wait out the gap after one.
    while (held < capacity && buffer[held - 1] != 0x00) {
        Clock::time_point quietBy = std::min(Clock::now() + m_options.gap, gatherBy);
        size_t more = 0;
        event = m_link->Receive(buffer + held, capacity - held, &more, Bounded(quietBy));
        if (event != LinkEvent::kOk) {
            if (IsLinkLost(event)) {
                m_lost = event;
            } else {
                m_pending = event;
            }
            break;
        }
        if (more == 0) break;
        held += more;
    }
    *count = static_cast<uint32_t>(held);
    return PORT_OK;
}

uint32_t LinkPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count, uint32_t) {
    if (count == nullptr) return PORT_ERR_IO_5;
    *count = 0;
    if (bytes == nullptr && length > 0) return PORT_ERR_IO_5;
    if (m_lost != LinkEvent::kOk) return PortStatusOf(m_lost);
    if (PastDeadline()) return PortStatusOf(LinkEvent::kDeadline);
    m_pending = LinkEvent::kOk;
    size_t sent = 0;
    LinkEvent event = m_link->Send(bytes, length, &sent, Bounded(Clock::now() + m_options.timeout));
    *count = static_cast<uint32_t>(std::min<size_t>(sent, length));
    if (sent > 0) m_replyDue = true;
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
    LinkEvent event = m_link->Discard();
    return event == LinkEvent::kOk ? PORT_OK : Fail(event);
}

}  // namespace prninfo::transport
