/*
 * Keeps a global table of atomic name pointers and generates, at compile time, one plain callback
 * for each table index. Constructing a slot claims the first empty entry by compare-and-swap and
 * points it at the object's own string. The callback of that index loads the pointer and copies
 * the text into the library's buffer, and the destructor empties the entry for reuse. The slot
 * must therefore outlive every use of its callback.
 */
#include "printer_name_slot.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace prninfo::transport {
namespace {

std::atomic<const std::string*> g_names[kPrinterNameSlots];

template <size_t Index>
uint32_t PRNINFO_CALL NameOfSlot(uint16_t* buffer) {
    // The acquire pairs with the exchange in the constructor, so the string is seen fully built.
    const std::string* name = g_names[Index].load(std::memory_order_acquire);
    if (name == nullptr || buffer == nullptr) return PORT_ERR_NO_NAME;
    FillNameBuffer(*name, buffer);
    return PORT_OK;
}

template <size_t... Index>
constexpr std::array<PrinterNameFunction, sizeof...(Index)> MakeSlotFunctions(
    std::index_sequence<Index...>) {
    return {&NameOfSlot<Index>...};
}

constexpr std::array<PrinterNameFunction, kPrinterNameSlots> kSlotFunctions =
    MakeSlotFunctions(std::make_index_sequence<kPrinterNameSlots>());

}  // namespace

void FillNameBuffer(const std::string& name, uint16_t* buffer) {
    size_t length =
        name.size() < PORT_PRINTER_NAME_CHARS - 1 ? name.size() : PORT_PRINTER_NAME_CHARS - 1;
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would widen
    // to 0xFFE9.
    for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(name[i]);
    buffer[length] = 0;
}

PrinterNameSlot::PrinterNameSlot(std::string name) : m_name(std::move(name)) {
    for (m_index = 0; m_index < kPrinterNameSlots; ++m_index) {
        // Set anew on each pass, because a failed exchange overwrites it with the pointer of the
        // present holder.
        const std::string* expected = nullptr;
        if (g_names[m_index].compare_exchange_strong(expected, &m_name,
                                                     std::memory_order_acq_rel)) {
            return;
        }
    }
    // The destructor does not run after this throw, so an index equal to kPrinterNameSlots is
    // never used on the table.
    throw std::runtime_error("more than " + std::to_string(kPrinterNameSlots) +
                             " ports with a printer name open at once");
}

PrinterNameSlot::~PrinterNameSlot() {
    g_names[m_index].store(nullptr, std::memory_order_release);
}

PrinterNameFunction PrinterNameSlot::Function() const {
    return kSlotFunctions[m_index];
}

void PrinterNameSlot::Install(CDevicePort* port) const {
    port->m_pfnGetPrinterName = Function();
    port->m_hNameProvider = 1;
}

}  // namespace prninfo::transport
