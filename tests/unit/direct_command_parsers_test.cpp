// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "alloc_failure.h"
#include "command/byte_array.h"
#include "command/command_status.h"
#include "command/direct_commands.h"
#include "reply_bytes.h"
#include "result_codes.h"

namespace {

// Checks the byte-level pieces under the direct commands by calling them straight, with no handle
// or port: the growable array, the two builders that fill it, and the two parsers that take a
// reply apart. Table rows write bytes as hex pairs and quoted text, which Hex turns into the input
// and the expected output. Destinations are filled with junk or with this value beforehand, so a
// test can tell "emptied" or "written" from "left alone". The memory tests arm a chosen allocation
// to fail and compare the live allocation count before and after.
constexpr uint32_t kUnset = 0xA5A5A5A5u;

Bytes Contents(const ByteArray& array) {
    return Bytes(array.Data(), array.Data() + array.Size());
}

// Leaves junk in the array so a test sees whether the operation emptied it.
void Prefill(ByteArray* array) {
    // ASSERT_TRUE returns from this helper only, so a failure here marks the test as failed but
    // the calling test carries on.
    ASSERT_TRUE(array->Append(Hex("DE AD BE EF").data(), 4));
}

// ByteArray

TEST(ByteArray, AppendsAcrossManyGrowths) {
    ByteArray array;
    Bytes expected;
    // The cast keeps the low byte, so i = 37 gives 259, stored as 3. Neighbouring bytes differ,
    // which makes a byte lost or moved during a growth show up.
    for (uint32_t i = 0; i < 1000; ++i) {
        ASSERT_TRUE(array.Append(static_cast<uint8_t>(i * 7)));
        expected.push_back(static_cast<uint8_t>(i * 7));
    }
    const Bytes run = Hex("01 02 03");
    ASSERT_TRUE(array.Append(run.data(), 3));
    expected.insert(expected.end(), run.begin(), run.end());
    EXPECT_EQ(Contents(array), expected);
}

TEST(ByteArray, AppendsItsOwnBytes) {
    ByteArray array;
    ASSERT_TRUE(array.Append(Hex("01 02 03 04").data(), 4));
    // The source lies in the array's own storage, so a growth must not release the old block
    // before copying from it. Each pass doubles the size: 4, 8, 16, 32, 64, 128 bytes, which is
    // the 32 runs of four built below.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(array.Append(array.Data(), array.Size()));
    Bytes expected;
    for (int i = 0; i < 32; ++i) {
        const Bytes run = Hex("01 02 03 04");
        expected.insert(expected.end(), run.begin(), run.end());
    }
    EXPECT_EQ(Contents(array), expected);
}

TEST(ByteArray, ClearEmptiesAndNothingOrNoSourceAppendsNothing) {
    ByteArray array;
    Prefill(&array);
    array.Clear();
    EXPECT_EQ(array.Size(), 0u);
    // A null source is accepted only with length 0; with any bytes to copy it is refused and the
    // size stays as it was.
    EXPECT_TRUE(array.Append(nullptr, 0));
    EXPECT_FALSE(array.Append(nullptr, 3));
    EXPECT_EQ(array.Size(), 0u);
    ASSERT_TRUE(array.Append(0x42));
    EXPECT_EQ(Contents(array), Hex("42"));
}

// Held and added lengths that pass 32 bits would wrap the size: refused before a byte is read.
TEST(ByteArray, LengthPastThirtyTwoBitsIsRefusedUntouched) {
    ByteArray array;
    Prefill(&array);
    const Bytes source = Hex("01 02 03 04");
    // 4 held plus 4294967292 asked for is 2^32, which wraps to 0 in 32 bits and would look as if
    // it fitted. The source has only four bytes, so copying before the check would run past its
    // end.
    EXPECT_FALSE(array.Append(source.data(), UINT32_MAX - 3));
    EXPECT_EQ(Contents(array), Hex("DE AD BE EF"));
    ASSERT_TRUE(array.Append(source.data(), 4));
    EXPECT_EQ(Contents(array), Hex("DE AD BE EF 01 02 03 04"));
}

TEST(ByteArray, FailedGrowthKeepsWhatItHeldAndLeaksNothing) {
    // Taken outside the inner block, so that the array's destructor has run by the time the counts
    // are compared.
    const int64_t liveBefore = alloc_failure::Live();
    {
        ByteArray array;
        Prefill(&array);
        const Bytes more(64, 0x55);  // beyond the first storage, so the array must grow
        {
            // Opened after the prefill, so the allocation that fails is the one for the growth. It
            // closes before the second append, which must then succeed with 4 + 64 = 68 bytes.
            alloc_failure::Scope failFirst(1);
            EXPECT_FALSE(array.Append(more.data(), static_cast<uint32_t>(more.size())));
            EXPECT_TRUE(alloc_failure::Reached());
        }
        EXPECT_EQ(Contents(array), Hex("DE AD BE EF"));
        ASSERT_TRUE(array.Append(more.data(), static_cast<uint32_t>(more.size())));
        EXPECT_EQ(array.Size(), 68u);
    }
    EXPECT_EQ(alloc_failure::Live(), liveBefore);
}

// The command builders

TEST(BuildPrinterInfoCommand, EmptiesTheArrayThenWrites1D49Selector) {
    // 00 and FF are included to show that the selector is passed through as it is, with no value
    // refused or treated as an end mark.
    for (uint8_t selector : {0x44, 0x02, 0x00, 0xFF}) {
        ByteArray command;
        Prefill(&command);
        ASSERT_TRUE(BuildPrinterInfoCommand(selector, &command));
        EXPECT_EQ(Contents(command), (Bytes{0x1D, 0x49, selector}));
    }
    EXPECT_FALSE(BuildPrinterInfoCommand(0x44, nullptr));
}

TEST(BuildCounterCommand, EmptiesTheArrayThenWritesNumberLowByteFirst) {
    struct Case {
        uint8_t nFunction;
        uint16_t nNumber;
        const char* szBytes;
    };
    // The number is split into low and high byte: 300 is 012C and goes out as 2C 01. It is written
    // just as given; 148 and 127 show that bit 7 is neither set nor cleared here.
    const Case cases[] = {
        {kCounterFunctionRead, 20, "1D 67 32 00 14 00"},
        {kCounterFunctionRead, 148, "1D 67 32 00 94 00"},
        {kCounterFunctionRead, 300, "1D 67 32 00 2C 01"},
        {kCounterFunctionRead, 127, "1D 67 32 00 7F 00"},
        {kCounterFunctionReset, 22, "1D 67 30 00 16 00"},
        {kCounterFunctionReset, 0xFFFF, "1D 67 30 00 FF FF"},
    };
    for (const Case& c : cases) {
        ByteArray command;
        Prefill(&command);
        ASSERT_TRUE(BuildCounterCommand(c.nFunction, c.nNumber, &command));
        EXPECT_EQ(Contents(command), Hex(c.szBytes)) << c.szBytes;
    }
    EXPECT_FALSE(BuildCounterCommand(kCounterFunctionRead, 20, nullptr));
}

TEST(CommandBuilders, StorageNotObtainedLeavesTheArrayEmpty) {
    const int64_t liveBefore = alloc_failure::Live();
    {
        ByteArray info;
        ByteArray counter;
        // The arrays are not prefilled: storage already held could take the command without an
        // allocation, and nothing would fail.
        alloc_failure::Scope failFirst(1);
        EXPECT_FALSE(BuildPrinterInfoCommand(0x44, &info));
        // The first builder has used up the armed failure, so it is armed again for the second.
        alloc_failure::FailNth(1);
        EXPECT_FALSE(BuildCounterCommand(kCounterFunctionRead, 20, &counter));
        EXPECT_EQ(info.Size(), 0u);
        EXPECT_EQ(counter.Size(), 0u);
    }
    EXPECT_EQ(alloc_failure::Live(), liveBefore);
}

// ExtractPrinterInfoReply

struct InfoCase {
    uint32_t nSelector;
    const char* szReply;
    int32_t nStatus;
    const char* szData;
};

// Bytes ahead of the header are skipped and the data stops at the first 00 after it, so 0D 5F 'TM'
// 00 5F 'X' 00 gives TM and never reaches X. A 3D counts as a header only when the selector's low
// byte follows it. Once a header is found, later header bytes are plain data, as in 5F 3D 44 00. A
// block without its 00 is an error and gives no partial data.
const InfoCase kInfoCases[] = {
    {0x44, "5F 41 42 43 00", CMD_OK, "41 42 43"},
    {0x44, "3D 44 58 59 00", CMD_OK, "58 59"},
    {0x44, "41 3D 44 00", CMD_OK, ""},
    {0x44, "5F 00", CMD_OK, ""},
    {0x44, "0D 5F 'TM' 00 5F 'X' 00", CMD_OK, "'TM'"},
    {0x44, "5F 3D 44 00", CMD_OK, "3D 44"},
    {0x145, "3D 45 'A' 00", CMD_OK, "'A'"},  // only the low byte selects
    {0x145, "3D 44 'A' 00", CMD_ERR_RESPONSE, ""},
    {0x44, "3D 45 58 00", CMD_ERR_RESPONSE, ""},
    {0x44, "3D 41 5F 41 00", CMD_ERR_RESPONSE, ""},  // only the first header is tried
    {0x44, "41 42 43", CMD_ERR_RESPONSE, ""},
    {0x44, "5F 41 42", CMD_ERR_RESPONSE, ""},
    {0x44, "5F", CMD_ERR_RESPONSE, ""},
    {0x44, "3D", CMD_ERR_RESPONSE, ""},
    {0x44, "3D 44", CMD_ERR_RESPONSE, ""},
    {0x44, "41 3D 44 41", CMD_ERR_RESPONSE, ""},
    {0x02, "5F 41 00", CMD_OK, "5F"},  // selector 2: the first byte is the answer
    {0x02, "3D", CMD_OK, "3D"},
    {0x102, "00 01", CMD_OK, "00"},
};

TEST(ExtractPrinterInfoReply, DataAfterTheFirstHeaderUpToButNotIncluding00) {
    for (const InfoCase& c : kInfoCases) {
        const ExactBytes reply(Hex(c.szReply));
        ByteArray data;
        Prefill(&data);
        EXPECT_EQ(ExtractPrinterInfoReply(reply.Data(), static_cast<uint32_t>(reply.Length()),
                                          c.nSelector, &data),
                  c.nStatus)
            << "selector " << c.nSelector << " reply [" << c.szReply << "]";
        EXPECT_EQ(Contents(data), Hex(c.szData))
            << "selector " << c.nSelector << " reply [" << c.szReply << "]";
    }
}

TEST(ExtractPrinterInfoReply, AbsentOrEmptyReplyIsAParameterFailure) {
    const ExactBytes reply(Hex("5F 41 00"));
    ByteArray data;
    Prefill(&data);
    // The junk must be gone even though the call fails, so a caller cannot mistake old contents
    // for data.
    EXPECT_EQ(ExtractPrinterInfoReply(nullptr, 3, 0x44, &data), CMD_ERR_PARAMETER);
    EXPECT_EQ(data.Size(), 0u);
    Prefill(&data);
    EXPECT_EQ(ExtractPrinterInfoReply(reply.Data(), 0, 0x02, &data), CMD_ERR_PARAMETER);
    EXPECT_EQ(data.Size(), 0u);
    EXPECT_EQ(ExtractPrinterInfoReply(reply.Data(), 3, 0x44, nullptr), CMD_ERR_PARAMETER);
}

TEST(ExtractPrinterInfoReply, DestinationThatCannotGrowIsAMemoryFailure) {
    const int64_t liveBefore = alloc_failure::Live();
    // One selector for each course through the parser: 44 copies a block, 02 copies a single byte.
    // Both need storage, as the array starts empty.
    for (uint32_t selector : {0x44u, 0x02u}) {
        const ExactBytes reply(Hex("5F 41 42 43 00"));
        ByteArray data;
        int32_t status;
        {
            alloc_failure::Scope failFirst(1);
            status = ExtractPrinterInfoReply(reply.Data(), 5, selector, &data);
            EXPECT_TRUE(alloc_failure::Reached());
        }
        EXPECT_EQ(status, CMD_ERR_MEMORY) << "selector " << selector;
        EXPECT_EQ(data.Size(), 0u);
    }
    EXPECT_EQ(alloc_failure::Live(), liveBefore);
}

// ParseDirectCounterReply

struct DirectCounterCase {
    const char* szReply;
    int32_t nResult;
    uint32_t nValue;
};

// A minus sign negates modulo 2^32, so -1 gives 4294967295 and -4294967295 gives 1. A magnitude
// past 32 bits saturates first and is not negated, so -4294967296 also gives 4294967295. One sign
// at most is taken. Text without a digit is a success with 0, while a block lacking its header or
// its 00 is a failure. A 00 ahead of the header does not end the search.
const DirectCounterCase kDirectCounterCases[] = {
    {"5F '123' 00", RC_SUCCESS, 123},
    {"5F 20 '45' 00", RC_SUCCESS, 45},
    {"5F 09 0A 0B 0C 0D '+8' 00", RC_SUCCESS, 8},
    {"5F 08 '5' 00", RC_SUCCESS, 0},  // 08 and 0E are not white space
    {"5F 0E '5' 00", RC_SUCCESS, 0},
    {"5F 'A' 00", RC_SUCCESS, 0},
    {"5F 00", RC_SUCCESS, 0},
    {"5F '12A34' 00", RC_SUCCESS, 12},
    {"5F '-1' 00", RC_SUCCESS, 4294967295u},
    {"5F '-0' 00", RC_SUCCESS, 0},
    {"5F '-4294967295' 00", RC_SUCCESS, 1},
    {"5F '4294967295' 00", RC_SUCCESS, 4294967295u},
    {"5F '4294967296' 00", RC_SUCCESS, 4294967295u},  // saturates where the named read wraps
    {"5F '-4294967296' 00", RC_SUCCESS, 4294967295u},
    {"5F '123456789012345678901234567890' 00", RC_SUCCESS, 4294967295u},
    {"5F '+-1' 00", RC_SUCCESS, 0},
    {"41 5F '7' 00 5F '8' 00", RC_SUCCESS, 7},
    {"5F '12'", RC_ERR_RESPONSE, kUnset},
    {"41 5F", RC_ERR_RESPONSE, kUnset},
    {"'12' 00", RC_ERR_RESPONSE, kUnset},
    {"00 5F '1'", RC_ERR_RESPONSE, kUnset},
};

TEST(ParseDirectCounterReply, UnsignedDecimalThatSaturates) {
    for (const DirectCounterCase& c : kDirectCounterCases) {
        const ExactBytes reply(Hex(c.szReply));
        // Separates the two kinds of zero-like outcome: text with no number writes 0, a malformed
        // reply writes nothing.
        uint32_t value = kUnset;
        EXPECT_EQ(
            ParseDirectCounterReply(reply.Data(), static_cast<uint32_t>(reply.Length()), &value),
            c.nResult)
            << "reply [" << c.szReply << "]";
        EXPECT_EQ(value, c.nValue) << "reply [" << c.szReply << "]";
    }
}

TEST(ParseDirectCounterReply, ReplyIsTestedBeforeTheValuePointer) {
    const ExactBytes reply(Hex("5F '1' 00"));
    uint32_t value = kUnset;
    EXPECT_EQ(ParseDirectCounterReply(nullptr, 3, &value), RC_ERR_RESPONSE);
    EXPECT_EQ(ParseDirectCounterReply(reply.Data(), 0, &value), RC_ERR_RESPONSE);
    // With both pointers null the reply's code wins, which fixes the order of the tests; the next
    // call has a good reply, so only the value pointer is at fault.
    EXPECT_EQ(ParseDirectCounterReply(nullptr, 0, nullptr), RC_ERR_RESPONSE);
    EXPECT_EQ(ParseDirectCounterReply(reply.Data(), 3, nullptr), -5000);
    EXPECT_EQ(value, kUnset);
}

}  // namespace
