// SPDX-License-Identifier: Apache-2.0
#include "callback_port.h"

namespace prninfo::host {
namespace {

// Serves the four optional callbacks. The null test is made at each call, so the struct may keep
// its null pointers; Read and Write bypass this helper because they have no default answer.
uint32_t CallOrOk(uint32_t(PRNINFO_CALL* callback)(void*), void* context) {
    return callback != nullptr ? callback(context) : PORT_OK;
}

}  // namespace

CallbackPort::CallbackPort(const PrnInfoPortCallbacks& callbacks, void* context)
    : m_callbacks(callbacks), m_context(context) {
    // Returning here leaves m_nameFunction empty, so this object is not passed on as a name
    // source, and GiveName can call its callback without a null test.
    if (m_callbacks.GetPrinterName == nullptr) return;
    m_nameFunction =
        std::make_unique<PrinterNameClaim>(static_cast<const PrinterNameSource*>(this));
    m_nameFunction->Install(this);
}

// m_nameFunction is the last member declared, so it is destroyed first, while m_callbacks and
// m_context still exist.
CallbackPort::~CallbackPort() = default;

// Calls the pointer unchecked: whoever constructs the port must have set Read and Write, which
// MakeCallbackPort enforces.
uint32_t CallbackPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
    return m_callbacks.Read(m_context, buffer, capacity, count, timeout);
}

uint32_t CallbackPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                             uint32_t timeout) {
    return m_callbacks.Write(m_context, bytes, length, count, timeout);
}

uint32_t CallbackPort::CheckStatus() {
    return CallOrOk(m_callbacks.CheckStatus, m_context);
}

uint32_t CallbackPort::BeginExchange() {
    return CallOrOk(m_callbacks.BeginExchange, m_context);
}

uint32_t CallbackPort::EndExchange() {
    return CallOrOk(m_callbacks.EndExchange, m_context);
}

uint32_t CallbackPort::PurgeInput() {
    return CallOrOk(m_callbacks.PurgeInput, m_context);
}

uint32_t CallbackPort::GiveName(uint16_t* buffer) const {
    return m_callbacks.GetPrinterName(m_context, buffer);
}

std::unique_ptr<CallbackPort> MakeCallbackPort(const PrnInfoPortCallbacks* callbacks, void* context,
                                               std::string* error) {
    if (callbacks == nullptr) {
        *error = "no callbacks given";
        return nullptr;
    }
    if (callbacks->Read == nullptr || callbacks->Write == nullptr) {
        *error = "the Read and Write callbacks are required";
        return nullptr;
    }
    return std::make_unique<CallbackPort>(*callbacks, context);
}

}  // namespace prninfo::host
