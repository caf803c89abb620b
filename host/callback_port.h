// SPDX-License-Identifier: Apache-2.0
// A port whose members call the host's C callbacks with the host's context.
#ifndef PRNINFO_HOST_CALLBACK_PORT_H
#define PRNINFO_HOST_CALLBACK_PORT_H

#include <memory>
#include <string>

#include "printer_name_pool.h"
#include "prninfo_host.h"

namespace prninfo::host {

class CallbackPort final : public CDevicePort, private PrinterNameSource {
public:
    // Throws PrinterNamePoolFull when it offers a name and every name function is held.
    CallbackPort(const PrnInfoPortCallbacks& callbacks, void* context);
    ~CallbackPort();
    CallbackPort(const CallbackPort&) = delete;
    CallbackPort& operator=(const CallbackPort&) = delete;

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override;
    uint32_t BeginExchange() override;
    uint32_t EndExchange() override;
    uint32_t PurgeInput() override;

private:
    uint32_t GiveName(uint16_t* buffer) const override;

    PrnInfoPortCallbacks m_callbacks;
    void* m_context;
    std::unique_ptr<PrinterNameClaim> m_nameFunction;
};

// The port, or null with the reason in *error. Throws PrinterNamePoolFull.
std::unique_ptr<CallbackPort> MakeCallbackPort(const PrnInfoPortCallbacks* callbacks, void* context,
                                               std::string* error);

}  // namespace prninfo::host

#endif
