// SPDX-License-Identifier: Apache-2.0
// The port over any byte link: how a reply is waited for and gathered, how a command is written
// within its time, and how link events become port statuses. Every transport but sim: is this
// port over its own Link.
#ifndef PRNINFO_TRANSPORT_LINK_PORT_H
#define PRNINFO_TRANSPORT_LINK_PORT_H

#include <memory>
#include <optional>
#include <string>

#include "answer_timing.h"
#include "link.h"
#include "link_options.h"
#include "open_port.h"
#include "printer_name_pool.h"

namespace prninfo::transport {

class LinkPort final : public Port {
public:
    // name: what the port offers as the printer name, if anything.
    LinkPort(std::string uri, std::string transport, std::unique_ptr<Link> link,
             const LinkOptions& options, std::optional<std::string> name);
    ~LinkPort() override;

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override;
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override;

    std::string Uri() const override { return m_uri; }
    std::string Transport() const override { return m_transport; }
    void SetDeadline(Clock::time_point deadline) override { m_deadline = deadline; }
    Clock::duration ReplyHorizon() const override { return m_timing.Horizon(); }

private:
    uint32_t ReadChecked(uint8_t* buffer, uint32_t capacity, uint32_t* count);
    // Gathers after the first `*held` bytes until the reply ends; whether it was cut short.
    bool Gather(uint8_t* buffer, uint32_t capacity, size_t* held, Clock::time_point* last);
    // Receives after the first `held` bytes until `until`; false on a failure.
    bool ReceiveMore(uint8_t* buffer, uint32_t capacity, size_t held, size_t* more,
                     Clock::time_point until);
    bool TakeAnswerForCopy(uint8_t* buffer, uint32_t capacity, size_t* held);
    // Before a command goes out: what is left of earlier replies.
    LinkEvent DropStale();
    // What is there now, at most `limit` bytes; the timing is told of it.
    LinkEvent DropPending(size_t limit);
    uint32_t Fail(LinkEvent event);
    Clock::time_point Bounded(Clock::time_point until) const;
    bool PastDeadline() const;

    std::string m_uri;
    std::string m_transport;
    std::unique_ptr<Link> m_link;
    LinkOptions m_options;
    std::unique_ptr<PrinterNameSlot> m_nameSlot;
    Clock::time_point m_deadline = Clock::time_point::max();
    AnswerTiming m_timing;
    LinkEvent m_lost = LinkEvent::kOk;     // once set, every call reports it
    LinkEvent m_pending = LinkEvent::kOk;  // a failure met after bytes came, reported next
};

}  // namespace prninfo::transport

#endif
