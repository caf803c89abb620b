// SPDX-License-Identifier: Apache-2.0
#include "printer_name_pool.h"

#include <array>
#include <atomic>
#include <utility>

namespace prninfo {
namespace {

// Constant-initialised: no constructor runs at load.
std::atomic<const PrinterNameSource*> g_sources[kPrinterNameFunctions];

// The port passes no context, so the slot number is compiled into the function: NameFrom<3> reads
// g_sources[3] and nothing else. The acquire load pairs with the exchange that published the
// source, so its contents are visible here. A free slot answers PORT_ERR_NO_NAME.
template <size_t Index>
uint32_t PRNINFO_CALL NameFrom(uint16_t* buffer) {
    const PrinterNameSource* source = g_sources[Index].load(std::memory_order_acquire);
    if (source == nullptr || buffer == nullptr) return PORT_ERR_NO_NAME;
    return source->GiveName(buffer);
}

// Expands to &NameFrom<0>, &NameFrom<1> and so on, so kFunctions[i] always answers from
// g_sources[i].
template <size_t... Index>
constexpr std::array<PrinterNameFunction, sizeof...(Index)> MakeFunctions(
    std::index_sequence<Index...>) {
    return {&NameFrom<Index>...};
}

constexpr std::array<PrinterNameFunction, kPrinterNameFunctions> kFunctions =
    MakeFunctions(std::make_index_sequence<kPrinterNameFunctions>());

}  // namespace

PrinterNamePoolFull::PrinterNamePoolFull()
    : std::runtime_error("more than " + std::to_string(kPrinterNameFunctions) +
                         " ports with a printer name alive at once") {}

PrinterNameClaim::PrinterNameClaim(const PrinterNameSource* source) {
    for (m_index = 0; m_index < kPrinterNameFunctions; ++m_index) {
        // Reset on every round, because a failed exchange overwrites expected with the slot's
        // current holder.
        const PrinterNameSource* expected = nullptr;
        if (g_sources[m_index].compare_exchange_strong(expected, source,
                                                       std::memory_order_acq_rel)) {
            return;
        }
    }
    // A throwing constructor skips the destructor, so the out-of-range m_index left by the loop is
    // never used.
    throw PrinterNamePoolFull();
}

PrinterNameClaim::~PrinterNameClaim() {
    g_sources[m_index].store(nullptr, std::memory_order_release);
}

PrinterNameFunction PrinterNameClaim::Function() const {
    return kFunctions[m_index];
}

void PrinterNameClaim::Install(CDevicePort* port) const {
    port->m_pfnGetPrinterName = Function();
    port->m_hNameProvider = 1;
}

// m_name is complete before m_claim publishes this, since members are initialised in declaration
// order.
PrinterNameSlot::PrinterNameSlot(std::string name) : m_name(std::move(name)), m_claim(this) {}

uint32_t PrinterNameSlot::GiveName(uint16_t* buffer) const {
    FillPrinterName(m_name, buffer);
    return PORT_OK;
}

void FillPrinterName(const std::string& name, uint16_t* buffer) {
    // Leaves room for the terminator: a 300-byte name is cut to 259 characters, with the 0 at
    // index 259.
    const size_t length =
        name.size() < PORT_PRINTER_NAME_CHARS - 1 ? name.size() : PORT_PRINTER_NAME_CHARS - 1;
    // The cast prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9 where char is signed.
    for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(name[i]);
    buffer[length] = 0;
}

}  // namespace prninfo
