// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "command/qel_maintenance_counter.h"
#include "command/qel_printer_information.h"

namespace {

// The engines read the size tables from their own files: the tables must be compile-time constants
// there as well, so nothing has to run at load to fill them.
static_assert(CQelPrinterInformation::s_aCommandSizes[1].nKey == 121 &&
                  CQelPrinterInformation::s_aCommandSizes[1].nValue == 5,
              "information sizes usable as constants");
// The counter table holds 15 entries for 140 to 154, 9 for 500 to 508 and 12 for 300 to 311, so
// index 36 is its closing entry with key 0. A command added to the table moves that index.
static_assert(CQelMaintenanceCounter::s_aCommandSizes[36].nKey == 0,
              "counter sizes usable as constants");

// Fill byte for buffers. No command in kCommands contains 0xEE, so a byte written by mistake shows
// up in a comparison.
constexpr uint8_t kUntouched = 0xEE;
// Well above the longest command, which has 6 bytes, so a refusal at this capacity cannot be due
// to size.
constexpr uint32_t kRoomy = 100;

enum class Table { kInformation, kCounter };

// One expected command. The length of bytes also serves as the expected value in the size tables,
// so a length is not written down twice.
struct CommandCase {
    Table eTable;
    int32_t nId;
    std::vector<uint8_t> bytes;
};

// Every command of both tables, in table order, with its bytes as the printers expect them.
const CommandCase kCommands[] = {
    {Table::kInformation, 120, {0x1D, 0x49, 0x44}},
    {Table::kInformation, 121, {0x10, 0x14, 0x12, 0x00, 0x03}},
    {Table::kInformation, 122, {0x1D, 0x49, 0x42}},
    {Table::kInformation, 123, {0x1D, 0x49, 0x41}},
    {Table::kInformation, 124, {0x1D, 0x49, 0x45}},
    {Table::kInformation, 125, {0x1D, 0x49, 0x72}},
    {Table::kInformation, 126, {0x1D, 0x49, 0x6F}},
    {Table::kInformation, 127, {0x1D, 0x49, 0x43}},
    {Table::kInformation, 128, {0x1D, 0x49, 0x70}},
    {Table::kInformation, 129, {0x1D, 0x49, 0x21}},
    {Table::kInformation, 130, {0x1D, 0x49, 0x01}},
    {Table::kInformation, 131, {0x1D, 0x49, 0x74}},
    {Table::kInformation, 132, {0x1D, 0x49, 0x24}},
    {Table::kInformation, 133, {0x1D, 0x49, 0x70}},
    {Table::kInformation, 134, {0x1D, 0x49, 0x60}},
    {Table::kInformation, 135, {0x1D, 0x49, 0x6E}},
    {Table::kCounter, 140, {0x1D, 0x67, 0x30, 0x00, 0x14, 0x00}},
    {Table::kCounter, 141, {0x1D, 0x67, 0x30, 0x00, 0x15, 0x00}},
    {Table::kCounter, 142, {0x1D, 0x67, 0x30, 0x00, 0x32, 0x00}},
    {Table::kCounter, 143, {0x1D, 0x67, 0x30, 0x00, 0x46, 0x00}},
    {Table::kCounter, 144, {0x1D, 0x67, 0x32, 0x00, 0x14, 0x00}},
    {Table::kCounter, 145, {0x1D, 0x67, 0x32, 0x00, 0x15, 0x00}},
    {Table::kCounter, 146, {0x1D, 0x67, 0x32, 0x00, 0x32, 0x00}},
    {Table::kCounter, 147, {0x1D, 0x67, 0x32, 0x00, 0x46, 0x00}},
    {Table::kCounter, 148, {0x1D, 0x67, 0x32, 0x00, 0x94, 0x00}},
    {Table::kCounter, 149, {0x1D, 0x67, 0x32, 0x00, 0x95, 0x00}},
    {Table::kCounter, 150, {0x1D, 0x67, 0x32, 0x00, 0xB2, 0x00}},
    {Table::kCounter, 151, {0x1D, 0x67, 0x32, 0x00, 0xC6, 0x00}},
    {Table::kCounter, 152, {0x1D, 0x67, 0x30, 0x00, 0x16, 0x00}},
    {Table::kCounter, 153, {0x1D, 0x67, 0x32, 0x00, 0x16, 0x00}},
    {Table::kCounter, 154, {0x1D, 0x67, 0x32, 0x00, 0x96, 0x00}},
    {Table::kCounter, 500, {0x1D, 0x67, 0x32, 0x00, 0x0B, 0x00}},
    {Table::kCounter, 501, {0x1D, 0x67, 0x32, 0x00, 0x29, 0x00}},
    {Table::kCounter, 502, {0x1D, 0x67, 0x32, 0x00, 0x3C, 0x00}},
    {Table::kCounter, 503, {0x1D, 0x67, 0x32, 0x00, 0x8B, 0x00}},
    {Table::kCounter, 504, {0x1D, 0x67, 0x32, 0x00, 0xA9, 0x00}},
    {Table::kCounter, 505, {0x1D, 0x67, 0x32, 0x00, 0xBC, 0x00}},
    {Table::kCounter, 506, {0x1D, 0x67, 0x30, 0x00, 0x0B, 0x00}},
    {Table::kCounter, 507, {0x1D, 0x67, 0x30, 0x00, 0x29, 0x00}},
    {Table::kCounter, 508, {0x1D, 0x67, 0x30, 0x00, 0x3C, 0x00}},
    {Table::kCounter, 300, {0x1D, 0x67, 0x32, 0x00, 0x3C, 0x00}},
    {Table::kCounter, 301, {0x1D, 0x67, 0x32, 0x00, 0x3D, 0x00}},
    {Table::kCounter, 302, {0x1D, 0x67, 0x32, 0x00, 0x3E, 0x00}},
    {Table::kCounter, 303, {0x1D, 0x67, 0x32, 0x00, 0x3F, 0x00}},
    {Table::kCounter, 304, {0x1D, 0x67, 0x32, 0x00, 0xBC, 0x00}},
    {Table::kCounter, 305, {0x1D, 0x67, 0x32, 0x00, 0xBD, 0x00}},
    {Table::kCounter, 306, {0x1D, 0x67, 0x32, 0x00, 0xBE, 0x00}},
    {Table::kCounter, 307, {0x1D, 0x67, 0x32, 0x00, 0xBF, 0x00}},
    {Table::kCounter, 308, {0x1D, 0x67, 0x30, 0x00, 0x3C, 0x00}},
    {Table::kCounter, 309, {0x1D, 0x67, 0x30, 0x00, 0x3D, 0x00}},
    {Table::kCounter, 310, {0x1D, 0x67, 0x30, 0x00, 0x3E, 0x00}},
    {Table::kCounter, 311, {0x1D, 0x67, 0x30, 0x00, 0x3F, 0x00}},
};

// Holds one object of each table and hands them out as references to their common base, so one
// loop over kCommands can drive both.
class CommandTables : public ::testing::Test {
protected:
    const CVarnCmdBase& TableOf(Table table) const {
        if (table == Table::kInformation) return m_information;
        return m_counter;
    }
    // The opposite choice to TableOf, used to ask a table for an ID that belongs to the other one.
    const CVarnCmdBase& OtherThan(Table table) const {
        if (table == Table::kInformation) return m_counter;
        return m_information;
    }
    // The array length is lost in the returned pointer, so a caller has to bring its own count or
    // stop at the entry with key 0.
    static const KeyValueEntry* SizesOf(Table table) {
        if (table == Table::kInformation) return CQelPrinterInformation::s_aCommandSizes;
        return CQelMaintenanceCounter::s_aCommandSizes;
    }
    // Asks for the command and checks that a refusal changed neither the buffer nor the size.
    int32_t Refused(const CVarnCmdBase& table, int32_t id, uint32_t capacity) const {
        // The buffer keeps its full 100 bytes whatever capacity is claimed. A write beyond a
        // claimed capacity of 5 therefore lands in owned memory and fails the comparison below.
        std::vector<uint8_t> buffer(kRoomy, kUntouched);
        // The size argument works both ways: it carries the capacity in and, on success, the
        // command length out.
        uint32_t size = capacity;
        const int32_t status = table.GetCommand(id, buffer.data(), &size);
        // EXPECT is required here because ASSERT macros only work in functions that return void.
        // The status still reaches the caller, which knows which refusal it wants.
        EXPECT_EQ(size, capacity) << "ID " << id;
        EXPECT_EQ(buffer, std::vector<uint8_t>(kRoomy, kUntouched)) << "ID " << id;
        return status;
    }

    CQelPrinterInformation m_information;
    CQelMaintenanceCounter m_counter;
};

TEST_F(CommandTables, EveryIdYieldsItsBytesAndLeavesTheRestOfTheBuffer) {
    for (const CommandCase& command : kCommands) {
        std::vector<uint8_t> buffer(kRoomy, kUntouched);
        uint32_t size = kRoomy;
        // ASSERT ends the test at the first command that fails, since comparing the buffer of a
        // failed call would only add noise.
        ASSERT_EQ(TableOf(command.eTable).GetCommand(command.nId, buffer.data(), &size), CMD_OK)
            << "ID " << command.nId;
        std::vector<uint8_t> expected = command.bytes;
        // Pads the command with the fill byte: a 3-byte command becomes its 3 bytes followed by 97
        // times 0xEE. One comparison then covers both the command and the untouched tail.
        expected.resize(kRoomy, kUntouched);
        EXPECT_EQ(size, command.bytes.size()) << "ID " << command.nId;
        EXPECT_EQ(buffer, expected) << "ID " << command.nId;
    }
}

TEST_F(CommandTables, ExactCapacitySucceedsOneByteLessIsRefused) {
    for (const CommandCase& command : kCommands) {
        const uint32_t length = static_cast<uint32_t>(command.bytes.size());
        // The shortest command has 3 bytes, so length - 1 is at least 2 and the unsigned
        // subtraction cannot wrap.
        EXPECT_EQ(Refused(TableOf(command.eTable), command.nId, length - 1), CMD_ERR_BUFFER_SIZE)
            << "ID " << command.nId;
        // This buffer is exactly as long as the command, so the capacity passed in is also the
        // real limit of the memory.
        std::vector<uint8_t> buffer(length, kUntouched);
        uint32_t size = length;
        EXPECT_EQ(TableOf(command.eTable).GetCommand(command.nId, buffer.data(), &size), CMD_OK);
        EXPECT_EQ(buffer, command.bytes) << "ID " << command.nId;
    }
}

TEST_F(CommandTables, SizeTablesListEveryIdInOrderAndClose) {
    for (Table table : {Table::kInformation, Table::kCounter}) {
        // Built by filtering kCommands, so the order of rows there has to match the order in the
        // size table. That order is not numeric: the counter IDs run 140 to 154, then 500 to 508,
        // then 300 to 311.
        std::vector<KeyValueEntry> expected;
        for (const CommandCase& command : kCommands) {
            if (command.eTable == table) {
                expected.push_back({command.nId, static_cast<int32_t>(command.bytes.size())});
            }
        }
        // The closing entry is compared too, which makes 17 entries for information and 37 for
        // counters.
        expected.push_back({0, 0});
        const KeyValueEntry* sizes = SizesOf(table);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(sizes[i].nKey, expected[i].nKey) << "entry " << i;
            EXPECT_EQ(sizes[i].nValue, expected[i].nValue) << "entry " << i;
        }
    }
}

TEST_F(CommandTables, AnIdOfOneTableIsNotSupportedByTheOther) {
    for (const CommandCase& command : kCommands) {
        // The roomy capacity rules out a size refusal, so the status can only come from the
        // lookup. This relies on the two ID ranges staying disjoint.
        EXPECT_EQ(Refused(OtherThan(command.eTable), command.nId, kRoomy), CMD_ERR_NOT_SUPPORTED)
            << "ID " << command.nId;
    }
}

TEST_F(CommandTables, UnlistedIdIsNotSupportedWhateverTheCapacity) {
    for (Table table : {Table::kInformation, Table::kCounter}) {
        // Most of these sit just outside a used range: 119 and 136 around 120 to 135, 299 and 312
        // around 300 to 311. The value 0 is the key of the closing entry and must not count as a
        // listed ID.
        for (int32_t id : {0, -1, 119, 136, 139, 155, 299, 312, 499, 509, INT32_MIN}) {
            // Capacity 0 matters most: a failed lookup must not be reported as a short buffer.
            for (uint32_t capacity : {0u, 1u, kRoomy}) {
                EXPECT_EQ(Refused(TableOf(table), id, capacity), CMD_ERR_NOT_SUPPORTED)
                    << "ID " << id << " capacity " << capacity;
            }
        }
    }
}

TEST_F(CommandTables, CapacityIsTestedBeforeMembership) {
    // Too short for ID 121 but long enough for every other information command.
    EXPECT_EQ(Refused(m_information, 121, 3), CMD_ERR_BUFFER_SIZE);
    // ID 144 needs 6 bytes, so 5 is one short. With a listed ID even capacity 0 gives the size
    // error, while an unlisted ID gives the not-supported error at the same capacity.
    EXPECT_EQ(Refused(m_counter, 144, 5), CMD_ERR_BUFFER_SIZE);
    EXPECT_EQ(Refused(m_counter, 144, 0), CMD_ERR_BUFFER_SIZE);
}

TEST_F(CommandTables, AbsentPointersAreRefusedBeforeAnyLookup) {
    for (Table table : {Table::kInformation, Table::kCounter}) {
        // Each table meets an ID it lists and IDs it does not, so the parameter error has to win
        // over both a hit and a miss.
        for (int32_t id : {120, 144, 0, 999}) {
            uint8_t buffer[kRoomy];
            std::memset(buffer, kUntouched, sizeof buffer);
            uint32_t size = kRoomy;
            EXPECT_EQ(TableOf(table).GetCommand(id, nullptr, &size), CMD_ERR_PARAMETER);
            EXPECT_EQ(size, kRoomy);
            EXPECT_EQ(TableOf(table).GetCommand(id, buffer, nullptr), CMD_ERR_PARAMETER);
            // Looking at the first byte is enough to detect a copied command, because each one
            // starts with 0x1D or 0x10.
            EXPECT_EQ(buffer[0], kUntouched);
        }
    }
}

TEST(FindValue, WalksToTheFirstMatchAndStopsAtTheClosingEntry) {
    // Key 7 appears twice to show that the first match wins, and key 5 stands behind the closing
    // entry, where the walk must not reach it.
    const KeyValueEntry table[] = {{7, 70}, {9, 90}, {7, 71}, {0, 0}, {5, 50}};
    const CQelPrinterInformation information;
    const CVarnCmdBase& base = information;
    EXPECT_EQ(base.FindValue(7, table), 70);
    EXPECT_EQ(base.FindValue(9, table), 90);
    EXPECT_EQ(base.FindValue(5, table), 0);  // beyond the closing entry
    EXPECT_EQ(base.FindValue(0, table), 0);
    // A missing key gives 0, which is why no real command can have length 0 in these tables.
    EXPECT_EQ(base.FindValue(8, table), 0);
}

TEST(FindValue, TableWhoseFirstKeyIsZeroHoldsNothing) {
    // The first entry pairs key 0 with 9. Getting 0 for key 0 proves that the walk stops at the
    // entry before its key is compared, and key 120 behind it stays hidden.
    const KeyValueEntry table[] = {{0, 9}, {120, 3}, {0, 0}};
    const CQelMaintenanceCounter counter;
    for (int32_t key : {0, 120, 1, -1}) {
        EXPECT_EQ(counter.FindValue(key, table), 0) << "key " << key;
    }
    EXPECT_EQ(counter.FindValue(144, CQelMaintenanceCounter::s_aCommandSizes), 6);
    // The search uses the table passed in, not one tied to the object: a counter object finds 121
    // in the information sizes.
    EXPECT_EQ(counter.FindValue(121, CQelPrinterInformation::s_aCommandSizes), 5);
}

}  // namespace
