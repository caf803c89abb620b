// SPDX-License-Identifier: Apache-2.0
// The port's vtable as a host built by another compiler lays it out: eight plain slots in the
// contract's order, no destructor slot, then the data members.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/printer_info_engine.h"
#include "event_log.h"

using ::testing::ElementsAre;

namespace {

#if defined(_WIN32) && !defined(_WIN64)
// A 32-bit Windows virtual call passes the object pointer in ECX, so plain functions standing in
// for methods need thiscall to receive self and keep the stack balanced.
#define MEMBER_CALL __attribute__((thiscall))
#else
#define MEMBER_CALL
#endif

// What a foreign host's object looks like in memory.
struct ForeignPort {
    // Must stay first: a virtual call loads the table address from the start of the object.
    const void* const* vtable;
    uintptr_t nameProvider;
    uint8_t hostData[100];
    PrinterNameFunction getPrinterName;
    // This and reply serve only the slot functions below, which reach them through self.
    std::vector<int>* slotsCalled;
    std::vector<uint8_t> reply;
};

std::vector<int>& Calls(void* self) {
    return *static_cast<ForeignPort*>(self)->slotsCalled;
}

// The comma expression logs the slot number, then returns 0 as the status.
uint32_t MEMBER_CALL Slot0(void* self) {
    return Calls(self).push_back(0), 0;
}
uint32_t MEMBER_CALL ReadSlot(void* self, uint8_t* buffer, uint32_t capacity, uint32_t* count,
                              uint32_t timeout) {
    Calls(self).push_back(1);
    ForeignPort* port = static_cast<ForeignPort*>(self);
    // Checking each argument turns a shifted or reordered parameter into an error status, which
    // breaks the test's RC_SUCCESS expectation.
    if (capacity != 128 || *count != 0 || timeout != 0xFFFFFFFFu) return PORT_ERR_DEVICE;
    std::memcpy(buffer, port->reply.data(), port->reply.size());
    *count = static_cast<uint32_t>(port->reply.size());
    return PORT_OK;
}
uint32_t MEMBER_CALL WriteSlot(void* self, const uint8_t* bytes, uint32_t length, uint32_t* count,
                               uint32_t timeout) {
    Calls(self).push_back(2);
    // Reads the first byte before looking at length, so the command must not be empty.
    if (bytes[0] != 0xAB || *count != 0 || timeout != 0xFFFFFFFFu) return PORT_ERR_DEVICE;
    *count = length;
    return PORT_OK;
}
uint32_t MEMBER_CALL CheckSlot(void* self) {
    return Calls(self).push_back(3), 0;
}
uint32_t MEMBER_CALL BeginSlot(void* self) {
    return Calls(self).push_back(4), 0;
}
uint32_t MEMBER_CALL EndSlot(void* self) {
    return Calls(self).push_back(5), 0;
}
uint32_t MEMBER_CALL Slot6(void* self) {
    return Calls(self).push_back(6), 0;
}
uint32_t MEMBER_CALL PurgeSlot(void* self) {
    return Calls(self).push_back(7), 0;
}

// Position is what counts: each entry's index equals the number its function logs.
const void* const kForeignVtable[] = {
    reinterpret_cast<const void*>(&Slot0),     reinterpret_cast<const void*>(&ReadSlot),
    reinterpret_cast<const void*>(&WriteSlot), reinterpret_cast<const void*>(&CheckSlot),
    reinterpret_cast<const void*>(&BeginSlot), reinterpret_cast<const void*>(&EndSlot),
    reinterpret_cast<const void*>(&Slot6),     reinterpret_cast<const void*>(&PurgeSlot),
};

TEST(PortSlots, LibraryCallsEachOperationThroughItsSlot) {
    std::vector<int> slots;
    ForeignPort foreign{kForeignVtable, 0, {}, nullptr, &slots, {0x5F, 0x00}};
    CDevicePort* port = reinterpret_cast<CDevicePort*>(&foreign);

    CPrinterInfoEngine engine;
    engine.m_pPort = port;
    const uint8_t command[] = {0xAB, 0xCD};
    uint32_t written = 0;
    EXPECT_EQ(engine.SendCommand(command, 2, &written), RC_SUCCESS);
    EXPECT_EQ(engine.ReceiveResponse(0, 0), RC_SUCCESS);
    port->BeginExchange();
    port->EndExchange();
    port->PurgeInput();
    // SendCommand accounts for 3 and 2, ReceiveResponse for 1, and the three direct calls for 4, 5
    // and 7.
    EXPECT_THAT(slots, ElementsAre(3, 2, 1, 4, 5, 7));
    engine.m_pPort = nullptr;
}

TEST(PortSlots, DataMembersFollowTheVtablePointer) {
    // With slotsCalled null, any slot call would dereference null, so this test may touch data
    // members only.
    ForeignPort foreign{kForeignVtable, 0x1234, {}, nullptr, nullptr, {}};
    CDevicePort* port = reinterpret_cast<CDevicePort*>(&foreign);
    EXPECT_EQ(port->m_hNameProvider, 0x1234u);
    // Compares addresses because the pointer is null, and a misplaced member could read as null
    // too.
    EXPECT_EQ(static_cast<void*>(&port->m_pfnGetPrinterName),
              static_cast<void*>(&foreign.getPrinterName));
}

}  // namespace
