// The fixed pool of name functions: each port's own, refused past its size, free again once the
// port is gone.
#include "printer_name_slot.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace prninfo::transport;

namespace {

// Exercises printer name slots through the plain function pointers they hand out. NameFrom calls
// such a function and narrows its 16-bit characters to a string, or gives "(failed)" for any
// result but PORT_OK. The tests fill the pool, release and reuse one slot, and check where a long
// name is cut.
std::string NameFrom(PrinterNameFunction function) {
    uint16_t buffer[PORT_PRINTER_NAME_CHARS] = {};
    if (function(buffer) != PORT_OK) return "(failed)";
    std::string name;
    for (size_t i = 0; i < PORT_PRINTER_NAME_CHARS && buffer[i] != 0; ++i) {
        name += static_cast<char>(buffer[i]);
    }
    return name;
}

TEST(PrinterNameSlot, EverySlotGivesItsOwnNameAndThePoolHasABound) {
    std::vector<std::unique_ptr<PrinterNameSlot>> slots;
    for (size_t i = 0; i < kPrinterNameSlots; ++i) {
        slots.push_back(std::make_unique<PrinterNameSlot>("printer " + std::to_string(i)));
    }
    for (size_t i = 0; i < kPrinterNameSlots; i += 97) {
        EXPECT_EQ(NameFrom(slots[i]->Function()), "printer " + std::to_string(i));
    }
    // The vector still holds every slot, so this construction is the one past the bound.
    EXPECT_THROW(PrinterNameSlot("one too many"), std::runtime_error);
    PrinterNameFunction freed = slots[5]->Function();
    slots[5].reset();
    EXPECT_EQ(NameFrom(freed), "(failed)") << "a released slot still answers";
    // The pool was full until slots[5] was reset, so this succeeds only if that slot was given
    // back.
    PrinterNameSlot again("again");
    EXPECT_EQ(NameFrom(again.Function()), "again");
}

TEST(PrinterNameSlot, ALongNameIsCutToFitItsTerminator) {
    PrinterNameSlot slot(std::string(300, 'x') + "\xC3\xA9");
    // One element longer than the function may fill; the 0xEEEE left in it shows that nothing was
    // written beyond the limit.
    uint16_t buffer[PORT_PRINTER_NAME_CHARS + 1];
    std::fill(std::begin(buffer), std::end(buffer), 0xEEEE);
    ASSERT_EQ(slot.Function()(buffer), PORT_OK);
    EXPECT_EQ(buffer[PORT_PRINTER_NAME_CHARS - 2], 'x');
    EXPECT_EQ(buffer[PORT_PRINTER_NAME_CHARS - 1], 0);
    EXPECT_EQ(buffer[PORT_PRINTER_NAME_CHARS], 0xEEEE) << "written past the buffer";
    PrinterNameSlot bytes("\xC3\xA9");
    ASSERT_EQ(bytes.Function()(buffer), PORT_OK);
    EXPECT_EQ(buffer[0], 0xC3) << "each byte is one character, as the library narrows it";
    EXPECT_EQ(buffer[1], 0xA9);
}

}  // namespace
