/*
 * Gives slots plain function pointers that can find a name without a context argument. A new slot
 * takes the first free entry of g_slots and the function compiled for that index; once the pool is
 * full it goes into g_overflow and gets the one shared function, which chooses by the thread's
 * last used slot. Destruction clears the entry, so a pool function answers PORT_ERR_NO_NAME until
 * its index is taken again. One mutex guards both tables and is held while a name is copied out,
 * so a slot cannot go away in the middle of an answer.
 */
#include "printer_name_slot.h"

#include <array>
#include <mutex>
#include <utility>

namespace prninfo::sim {
namespace {

std::mutex g_mutex;
std::array<const PrinterNameSlot*, PrinterNameSlot::kPoolSize> g_slots{};
thread_local const PrinterNameSlot* t_lastUsed = nullptr;
// Every live slot, so the shared function never follows a pointer to a destroyed one.
std::array<const PrinterNameSlot*, 4096> g_overflow{};

uint32_t Answer(const PrinterNameSlot* slot, uint16_t* buffer) {
    if (slot == nullptr) return PORT_ERR_NO_NAME;
    FillPrinterName(slot->Name(), buffer);
    return PORT_OK;
}

template <int I>
uint32_t PRNINFO_CALL SlotFunction(uint16_t* buffer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Answer(g_slots[I], buffer);
}

uint32_t PRNINFO_CALL SharedFunction(uint16_t* buffer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The thread's pointer is compared and not followed until a registered entry equals it,
    // because it can outlast its slot when another thread destroys that.
    for (const PrinterNameSlot* live : g_overflow)
        if (live != nullptr && live == t_lastUsed) return Answer(live, buffer);
    return PORT_ERR_NO_NAME;
}

template <int... I>
constexpr std::array<PrinterNameFunction, sizeof...(I)> MakeFunctions(
    std::integer_sequence<int, I...>) {
    return {&SlotFunction<I>...};
}

const std::array<PrinterNameFunction, PrinterNameSlot::kPoolSize> kFunctions =
    MakeFunctions(std::make_integer_sequence<int, PrinterNameSlot::kPoolSize>{});

}  // namespace

void FillPrinterName(const std::string& name, uint16_t* buffer) {
    const size_t length =
        name.size() < PORT_PRINTER_NAME_CHARS - 1 ? name.size() : PORT_PRINTER_NAME_CHARS - 1;
    // The cast keeps bytes above 7F from being sign-extended: E9 becomes 00E9 and not FFE9.
    for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<unsigned char>(name[i]);
    buffer[length] = 0;
}

PrinterNameSlot::PrinterNameSlot(std::string name) : m_name(std::move(name)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int i = 0; i < kPoolSize; ++i) {
        if (g_slots[i] == nullptr) {
            g_slots[i] = this;
            m_index = i;
            m_function = kFunctions[i];
            break;
        }
    }
    if (m_index < 0) {
        m_function = &SharedFunction;
        for (const PrinterNameSlot*& live : g_overflow) {
            if (live == nullptr) {
                live = this;
                break;
            }
        }
    }
    t_lastUsed = this;
}

PrinterNameSlot::~PrinterNameSlot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (m_index >= 0) g_slots[m_index] = nullptr;
    for (const PrinterNameSlot*& live : g_overflow)
        if (live == this) live = nullptr;
    if (t_lastUsed == this) t_lastUsed = nullptr;
}

void PrinterNameSlot::BindToThisThread() const {
    t_lastUsed = this;
}

}  // namespace prninfo::sim
