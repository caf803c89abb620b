/*
 * Lets a plain function with no context argument reach a particular object. Each pool index ties
 * one generated function to one atomic slot, and the function calls whatever source its slot
 * holds. A claim fills the first empty slot, hands out the function of the same index, and empties
 * the slot when destroyed. The slots are shared by the whole process and are changed without a
 * lock.
 */
#include "name_function_pool.h"

#include <array>
#include <atomic>
#include <utility>

namespace prninfo::host {
namespace {

std::atomic<const NameSource*> g_sources[kNameFunctions];

template <size_t Index>
uint32_t PRNINFO_CALL NameFrom(uint16_t* buffer) {
    const NameSource* source = g_sources[Index].load(std::memory_order_acquire);
    if (source == nullptr) return PORT_ERR_NO_NAME;
    return source->GiveName(buffer);
}

template <size_t... Index>
constexpr std::array<PrinterNameFunction, sizeof...(Index)> MakeFunctions(
    std::index_sequence<Index...>) {
    return {&NameFrom<Index>...};
}

constexpr std::array<PrinterNameFunction, kNameFunctions> kFunctions =
    MakeFunctions(std::make_index_sequence<kNameFunctions>());

}  // namespace

NameFunctionClaim::NameFunctionClaim(const NameSource* source) {
    for (m_index = 0; m_index < kNameFunctions; ++m_index) {
        // Reset on each pass, because a failed exchange overwrites expected with the slot's
        // current holder.
        const NameSource* expected = nullptr;
        if (g_sources[m_index].compare_exchange_strong(expected, source,
                                                       std::memory_order_acq_rel)) {
            return;
        }
    }
}

NameFunctionClaim::~NameFunctionClaim() {
    // When the pool was full the scan ended with m_index at 256, which owns no slot, so nothing is
    // cleared.
    if (m_index < kNameFunctions) g_sources[m_index].store(nullptr, std::memory_order_release);
}

PrinterNameFunction NameFunctionClaim::Function() const {
    return m_index < kNameFunctions ? kFunctions[m_index] : nullptr;
}

}  // namespace prninfo::host
