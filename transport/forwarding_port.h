// SPDX-License-Identifier: Apache-2.0
// A port that sits on another and passes every call on: the ports that watch or shape the
// traffic override only the calls they change. It offers the inner port's printer name.
#ifndef PRNINFO_TRANSPORT_FORWARDING_PORT_H
#define PRNINFO_TRANSPORT_FORWARDING_PORT_H

#include <memory>
#include <string>
#include <utility>

#include "open_port.h"

namespace prninfo::transport {

class ForwardingPort : public Port {
public:
    explicit ForwardingPort(std::unique_ptr<Port> inner) : m_inner(std::move(inner)) {
        m_hNameProvider = m_inner->m_hNameProvider;
        m_pfnGetPrinterName = m_inner->m_pfnGetPrinterName;
    }

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override {
        return m_inner->Read(buffer, capacity, count, timeout);
    }
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override {
        return m_inner->Write(bytes, length, count, timeout);
    }
    uint32_t CheckStatus() override { return m_inner->CheckStatus(); }
    uint32_t BeginExchange() override { return m_inner->BeginExchange(); }
    uint32_t EndExchange() override { return m_inner->EndExchange(); }
    uint32_t PurgeInput() override { return m_inner->PurgeInput(); }

    std::string Uri() const override { return m_inner->Uri(); }
    std::string Transport() const override { return m_inner->Transport(); }
    void SetDeadline(std::chrono::steady_clock::time_point deadline) override {
        m_inner->SetDeadline(deadline);
    }
    std::chrono::steady_clock::duration ReplyHorizon() const override {
        return m_inner->ReplyHorizon();
    }

protected:
    Port& Inner() { return *m_inner; }

private:
    std::unique_ptr<Port> m_inner;
};

}  // namespace prninfo::transport

#endif
