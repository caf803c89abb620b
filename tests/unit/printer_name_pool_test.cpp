// SPDX-License-Identifier: Apache-2.0
// The fixed pool of name functions: each port's own, refused past its size, free again once the
// port is gone.
#include "printer_name_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace prninfo;

namespace {

// Drives a pool of 512 callbacks that each fill a buffer with one printer name. A slot takes a
// text and a claim takes a source object; both hand out a plain function pointer, and releasing
// the slot makes its pointer fail until the place is taken again. NameFrom calls such a pointer
// and narrows its 16-bit characters up to the terminator or the buffer's end, giving "(failed)"
// for a status other than PORT_OK.
std::string NameFrom(PrinterNameFunction function) {
    uint16_t buffer[PORT_PRINTER_NAME_CHARS] = {};
    if (function(buffer) != PORT_OK) return "(failed)";
    std::string name;
    for (size_t i = 0; i < PORT_PRINTER_NAME_CHARS && buffer[i] != 0; ++i) {
        name += static_cast<char>(buffer[i]);
    }
    return name;
}

TEST(PrinterNamePool, EverySlotGivesItsOwnNameAndThePoolHasABound) {
    std::vector<std::unique_ptr<PrinterNameSlot>> slots;
    for (size_t i = 0; i < kPrinterNameFunctions; ++i) {
        slots.push_back(std::make_unique<PrinterNameSlot>("printer " + std::to_string(i)));
    }
    // Steps of 97 sample slots 0, 97, 194, 291, 388 and 485; the last slot, 511, is checked
    // separately below.
    for (size_t i = 0; i < kPrinterNameFunctions; i += 97) {
        EXPECT_EQ(NameFrom(slots[i]->Function()), "printer " + std::to_string(i));
    }
    EXPECT_EQ(NameFrom(slots.back()->Function()), "printer 511");
    try {
        PrinterNameSlot tooMany("one too many");
        ADD_FAILURE() << "a port beyond the pool got a function";
    } catch (const PrinterNamePoolFull& full) {
        EXPECT_STREQ(full.what(), "more than 512 ports with a printer name alive at once");
    }
    // Taken before the reset, because the slot can't be asked for its function once it is
    // destroyed.
    PrinterNameFunction freed = slots[5]->Function();
    slots[5].reset();
    EXPECT_EQ(NameFrom(freed), "(failed)") << "a released slot still answers";
    // The other 511 slots are still held, so this construction succeeds only if the place released
    // above is reused.
    PrinterNameSlot again("again");
    EXPECT_EQ(NameFrom(again.Function()), "again");
    EXPECT_EQ(NameFrom(slots[4]->Function()), "printer 4") << "a neighbour lost its name";
}

// A source answers through its own function with its own status, as a host's callback does.
class FixedAnswer : public PrinterNameSource {
public:
    explicit FixedAnswer(uint32_t status) : m_status(status) {}
    uint32_t GiveName(uint16_t* buffer) const override {
        // The low four bits of the status pick the letter, so the buffer shows which source ran:
        // PORT_OK must give 'a' and PORT_ERR_OFFLINE 'b'.
        buffer[0] = 'a' + static_cast<uint16_t>(m_status & 0xF);
        return m_status;
    }

private:
    uint32_t m_status;
};

TEST(PrinterNamePool, AClaimCallsItsOwnSourceAndPassesItsStatusOn) {
    const FixedAnswer named(PORT_OK);
    const FixedAnswer offline(PORT_ERR_OFFLINE);
    // The sources are declared before the claims that point to them, so they are destroyed after
    // them.
    PrinterNameClaim first(&named);
    PrinterNameClaim second(&offline);
    uint16_t buffer[PORT_PRINTER_NAME_CHARS] = {};
    EXPECT_EQ(second.Function()(buffer), PORT_ERR_OFFLINE);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(first.Function()(buffer), PORT_OK);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(first.Function()(nullptr), PORT_ERR_NO_NAME) << "no buffer to fill";
}

// The port offers the name only through the fields the library reads.
class NamedPort : public CDevicePort {
public:
    uint32_t Read(uint8_t*, uint32_t, uint32_t*, uint32_t) override { return PORT_OK; }
    uint32_t Write(const uint8_t*, uint32_t, uint32_t*, uint32_t) override { return PORT_OK; }
    uint32_t CheckStatus() override { return PORT_OK; }
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override { return PORT_OK; }
};

TEST(PrinterNamePool, InstallOffersTheNameThroughThePort) {
    NamedPort port;
    PrinterNameSlot slot("Till 3");
    slot.Install(&port);
    EXPECT_NE(port.m_hNameProvider, 0u);
    ASSERT_EQ(port.m_pfnGetPrinterName, slot.Function());
    EXPECT_EQ(NameFrom(port.m_pfnGetPrinterName), "Till 3");
}

TEST(PrinterNamePool, ALongNameIsCutToFitItsTerminator) {
    PrinterNameSlot slot(std::string(300, 'x') + "\xC3\xA9");
    // One element more than the callback may fill; the 0xEEEE set below must survive in it.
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
