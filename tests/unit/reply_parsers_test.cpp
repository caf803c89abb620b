// SPDX-License-Identifier: Apache-2.0
#include "command/reply_parsers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "reply_bytes.h"

namespace {

// Outputs start with these so a test can tell an output the parser left alone.
constexpr uint32_t kUnset = 0xA5A5A5A5u;
// Negative, so it can't be mistaken for the length of a copied block.
constexpr int32_t kUnsetLength = -77;
// Fills destinations beforehand, so a byte the code under test wrote stands out from one it left.
constexpr uint8_t kUntouched = 0xEE;

std::string Describe(const std::string& reply) {
    return "reply [" + reply + "]";
}

// ParseDecimal

struct DecimalCase {
    const char* szReply;
    // May lie before or past the reply; such a start must come back unchanged.
    int32_t nStart;
    uint32_t nValue;
    // Where the position must stand after the call: just past the last digit, or still at nStart
    // when no digit was read.
    int32_t nEnd;
};

// The value wraps but the position still passes over each digit: 99999999999 less 23 times
// 4294967296 leaves 1215752191, and the position ends at 11.
const DecimalCase kDecimalCases[] = {
    {"'123' 00", 0, 123, 3},
    {"5F '42' 00", 1, 42, 3},
    {"'12'", 0, 12, 2},  // digits up to the end of the reply
    {"'4294967295'", 0, 4294967295u, 10},
    {"'4294967296'", 0, 0, 10},  // wraps modulo 2^32
    {"'4294967297' 00", 0, 1, 10},
    {"'99999999999'", 0, 1215752191u, 11},
    {"41 '12'", 0, 0, 0},  // no digit at the start: nothing read
    {"'-5'", 0, 0, 0},     // no sign
    {"' 5'", 0, 0, 0},     // no white space
    {"'12'", 2, 0, 2},     // start at the end
    {"'12'", 7, 0, 7},     // start past the end reads nothing
    {"'12'", -1, 0, -1},   // start before the reply reads nothing
    {"'0012'", 0, 12, 4},
};

// The position goes in as the start and comes out as the end, so each case checks it along with
// the value. The reply block is exactly as long as its bytes, which matters for digits with no 00
// behind them.
TEST(ParseDecimal, DigitsOnlyWrappingModulo2To32) {
    for (const DecimalCase& c : kDecimalCases) {
        const ExactBytes reply(Hex(c.szReply));
        int32_t position = c.nStart;
        EXPECT_EQ(ParseDecimal(reply.Data(), reply.Length(), &position), c.nValue)
            << Describe(c.szReply) << " from " << c.nStart;
        EXPECT_EQ(position, c.nEnd) << Describe(c.szReply) << " from " << c.nStart;
    }
}

TEST(ParseDecimal, AbsentArgumentsGiveZeroAndLeaveThePosition) {
    const ExactBytes reply(Hex("'12'"));
    int32_t position = 0;
    EXPECT_EQ(ParseDecimal(nullptr, 2, &position), 0u);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(ParseDecimal(reply.Data(), reply.Length(), nullptr), 0u);
    // Set again so that the negative-length check doesn't rest on what the calls above did to it.
    position = 0;
    EXPECT_EQ(ParseDecimal(reply.Data(), -1, &position), 0u);
    EXPECT_EQ(position, 0);
}

// CopyBounded

struct CopyCase {
    const char* szName;
    bool bDestination;
    // The capacity the function is told, which may be less than the 6 bytes really there.
    uint32_t nCapacity;
    bool bSource;
    uint32_t nCount;
    bool bSucceeds;
    // Not looked at when the case passes no destination.
    const char* szAfter;  // the 6-byte destination afterwards
};

// A refused copy clears as many bytes as the capacity says and no more: with capacity 2 and count
// 3 the destination becomes 00 00 EE EE EE EE. A count of 0 succeeds before either pointer matters
// and writes nothing.
const CopyCase kCopyCases[] = {
    {"count 0", true, 6, true, 0, true, "EE EE EE EE EE EE"},
    {"count 0, no destination", false, 6, true, 0, true, ""},
    {"count 0, no source", true, 6, false, 0, true, "EE EE EE EE EE EE"},
    {"no destination", false, 6, true, 3, false, ""},
    {"room to spare", true, 6, true, 3, true, "01 02 03 EE EE EE"},
    {"exact room", true, 3, true, 3, true, "01 02 03 EE EE EE"},
    {"short of room clears the capacity", true, 2, true, 3, false, "00 00 EE EE EE EE"},
    {"no source clears the capacity", true, 4, false, 3, false, "00 00 00 00 EE EE"},
    {"no source, no capacity", true, 0, false, 3, false, "EE EE EE EE EE EE"},
};

TEST(CopyBounded, CopiesOnlyWithinTheCapacity) {
    const uint8_t source[] = {0x01, 0x02, 0x03};
    for (const CopyCase& c : kCopyCases) {
        // The block is 6 bytes whatever capacity the case states, so a write between the stated
        // capacity and the real end shows up as a changed EE.
        ExactBytes destination(6, kUntouched);
        const int32_t result = CopyBounded(c.bDestination ? destination.Data() : nullptr,
                                           c.nCapacity, c.bSource ? source : nullptr, c.nCount);
        // Only zero against nonzero is compared; the particular failure code is left open.
        EXPECT_EQ(result == 0, c.bSucceeds) << c.szName;
        if (c.bDestination) {
            EXPECT_EQ(destination.ToBytes(), Hex(c.szAfter)) << c.szName;
        }
    }
}

// The three extractors and the text reply, seen alike: a destination of exactly the reply's
// length, pre-filled, and the copied length out.

struct ExtractCase {
    const char* szReply;
    int32_t nStatus;
    // Must be empty for a failing case, since the expected destination is built from it whatever
    // the status.
    const char* szBlock;  // the bytes copied on success
};

using Extractor = std::function<int32_t(const uint8_t*, int32_t, uint8_t*, int32_t*)>;

// Runs an extractor over each case; a failure leaves the destination alone and the length out
// at failedLength.
void CheckExtractions(const Extractor& extract, const std::vector<ExtractCase>& cases,
                      int32_t failedLength) {
    for (const ExtractCase& c : cases) {
        const ExactBytes reply(Hex(c.szReply));
        // As long as the reply, which is enough because a block is a part of the reply; a longer
        // copy would run off the heap block.
        ExactBytes destination(static_cast<size_t>(reply.Length()), kUntouched);
        int32_t copied = kUnsetLength;
        EXPECT_EQ(extract(reply.Data(), reply.Length(), destination.Data(), &copied), c.nStatus)
            << Describe(c.szReply);
        Bytes expected = Hex(c.szBlock);
        // Taken before the resize below, which pads the expected bytes with EE up to the
        // destination's size and would otherwise turn the padding into copied length. For "5F 41
        // 00 42" the length is 2, while the destination to compare is 41 00 EE EE.
        const int32_t expectedLength =
            c.nStatus == CMD_OK ? static_cast<int32_t>(expected.size()) : failedLength;
        expected.resize(static_cast<size_t>(reply.Length()), kUntouched);
        EXPECT_EQ(copied, expectedLength) << Describe(c.szReply);
        EXPECT_EQ(destination.ToBytes(), expected) << Describe(c.szReply);
    }
}

// Adapts the ReplyBlock form to the Extractor signature. The length field starts as kUnsetLength
// and is handed back whatever the status, so a failing call that leaves the field alone is seen as
// kUnsetLength by CheckExtractions.
int32_t UnderscoreBlock(const uint8_t* reply, int32_t length, uint8_t* buffer, int32_t* copied) {
    ReplyBlock block = {kUnsetLength, buffer};
    const int32_t status = ExtractUnderscoreBlock(reply, length, &block);
    *copied = block.nLength;
    return status;
}

// Binds the code byte, so that the result fits the Extractor signature. The lambda captures the
// code by value because it outlives this call.
Extractor EqualsBlock(uint8_t code) {
    return [code](const uint8_t* reply, int32_t length, uint8_t* buffer, int32_t* copied) {
        ReplyBlock block = {kUnsetLength, buffer};
        const int32_t status = ExtractEqualsBlock(reply, code, length, &block);
        *copied = block.nLength;
        return status;
    };
}

// The closing 00 is looked for only after the 5F, so in "00 41 5F 42 00 5F 43 00" the leading 00
// is skipped and the first block, 42 00, is the one copied. A second 5F directly after the first
// is data: "5F 5F 00" gives 5F 00. With no 00 behind the 5F nothing is copied at all.
TEST(ExtractUnderscoreBlock, CopiesFromTheFirst5FThroughTheFirst00) {
    CheckExtractions(UnderscoreBlock,
                     {
                         {"5F 41 42 43 00", CMD_OK, "41 42 43 00"},
                         {"41 5F 00", CMD_OK, "00"},
                         {"5F 00", CMD_OK, "00"},
                         {"5F 5F 00", CMD_OK, "5F 00"},
                         {"00 41 5F 42 00 5F 43 00", CMD_OK, "42 00"},
                         {"5F 41 00 42", CMD_OK, "41 00"},
                         {"5F", CMD_ERR_RESPONSE, ""},
                         {"", CMD_ERR_RESPONSE, ""},
                         {"41 42 43", CMD_ERR_RESPONSE, ""},
                         {"00 5F", CMD_ERR_RESPONSE, ""},
                         {"5F 41 42", CMD_ERR_RESPONSE, ""},
                     },
                     kUnsetLength);
}

// The header is the pair 3D 24. A 3D followed by something else must not swallow the next byte: in
// "3D 3D 24 35 00" the second 3D still starts the header. The first complete header decides, even
// when only a 00 follows it, so "3D 24 00 3D 24 31 00" gives 00 and not 31 00.
TEST(ExtractEqualsBlock, CopiesFromAfterTheCodeThroughTheFirst00) {
    CheckExtractions(EqualsBlock(0x24),
                     {
                         {"3D 24 31 32 00", CMD_OK, "31 32 00"},
                         {"3D 41 3D 24 35 00", CMD_OK, "35 00"},  // another code is passed over
                         {"3D 3D 24 35 00", CMD_OK, "35 00"},
                         {"3D 24 00", CMD_OK, "00"},
                         {"3D 24 00 3D 24 31 00", CMD_OK, "00"},
                         {"24 3D 24 00 00", CMD_OK, "00"},
                         {"3D 24", CMD_ERR_RESPONSE, ""},
                         {"41 3D 24", CMD_ERR_RESPONSE, ""},  // header with nothing after it
                         {"3D 24 31", CMD_ERR_RESPONSE, ""},
                         {"3D 25 31 00", CMD_ERR_RESPONSE, ""},
                         {"24 3D 00", CMD_ERR_RESPONSE, ""},
                     },
                     kUnsetLength);
}

// The marker is 37 4D 43, and a broken start must not hide a whole one behind it: "37 4D 37 4D 43
// 42 00" gives 42 00. A 00 ahead of the marker doesn't close anything, so "00 37 4D 43 41" fails
// for want of a later one.
TEST(ExtractMarkerBlock, CopiesFromAfterTheMarkerThroughTheFirst00) {
    CheckExtractions(ExtractMarkerBlock,
                     {
                         {"37 4D 43 41 00", CMD_OK, "41 00"},
                         {"41 37 4D 43 00", CMD_OK, "00"},
                         {"37 4D 37 4D 43 42 00", CMD_OK, "42 00"},
                         {"37 41 37 4D 43 42 00", CMD_OK, "42 00"},
                         {"37 4D 43 41 00 37 4D 43 42 00", CMD_OK, "41 00"},
                         {"37 4D 43", CMD_ERR_RESPONSE, ""},  // the marker ends the reply
                         {"41 37 4D 43", CMD_ERR_RESPONSE, ""},
                         {"37 4D", CMD_ERR_RESPONSE, ""},
                         {"37 4D 43 41", CMD_ERR_RESPONSE, ""},
                         {"37 4D 44 41 00", CMD_ERR_RESPONSE, ""},
                         {"00 37 4D 43 41", CMD_ERR_RESPONSE, ""},
                     },
                     kUnsetLength);
}

// Finds the same block as ExtractUnderscoreBlock, but a nonempty reply without one sets the length
// out to 0 instead of leaving it, hence the different last argument. Bytes after the closing 00,
// such as the 7F here, are not copied.
TEST(ExtractTextReply, HandsOutTheTextWithIts00AndZeroLengthOnFailure) {
    CheckExtractions(ExtractTextReply,
                     {
                         {"5F 41 42 43 00", CMD_OK, "41 42 43 00"},
                         {"5F 00", CMD_OK, "00"},
                         {"0D 0A 5F 'V1.02' 00 7F", CMD_OK, "'V1.02' 00"},
                         {"41 42 43", CMD_ERR_RESPONSE, ""},
                         {"5F", CMD_ERR_RESPONSE, ""},
                         {"5F 41 42", CMD_ERR_RESPONSE, ""},
                     },
                     0);
}

// The exception to the zero length on failure: a length of 0 is turned away before the length out
// is written.
TEST(ExtractTextReply, EmptyReplyLeavesTheLengthOut) {
    // An array of zero bytes still has an address that is not null, so the call below tests the
    // empty length and not an absent pointer.
    const ExactBytes reply(Bytes{});
    uint8_t destination = kUntouched;
    int32_t copied = kUnsetLength;
    EXPECT_EQ(ExtractTextReply(reply.Data(), 0, &destination, &copied), CMD_ERR_RESPONSE);
    EXPECT_EQ(copied, kUnsetLength);
    EXPECT_EQ(destination, kUntouched);
}

TEST(Extractors, AbsentPointersAreRefused) {
    const ExactBytes reply(Hex("5F 41 00"));
    ExactBytes destination(3, kUntouched);
    int32_t copied = kUnsetLength;
    ReplyBlock block = {kUnsetLength, destination.Data()};
    // The block itself is there but its buffer is not, which must be refused just like an absent
    // block.
    ReplyBlock noBuffer = {kUnsetLength, nullptr};
    EXPECT_EQ(ExtractUnderscoreBlock(nullptr, 3, &block), CMD_ERR_PARAMETER);
    EXPECT_EQ(ExtractUnderscoreBlock(reply.Data(), 3, nullptr), CMD_ERR_PARAMETER);
    // Without a destination the block would be reported copied when it was not.
    EXPECT_EQ(ExtractUnderscoreBlock(reply.Data(), 3, &noBuffer), CMD_ERR_PARAMETER);
    EXPECT_EQ(ExtractEqualsBlock(nullptr, 0x24, 3, &block), CMD_ERR_PARAMETER);
    EXPECT_EQ(ExtractEqualsBlock(reply.Data(), 0x24, 3, nullptr), CMD_ERR_PARAMETER);
    EXPECT_EQ(ExtractEqualsBlock(reply.Data(), 0x24, 3, &noBuffer), CMD_ERR_PARAMETER);
    EXPECT_EQ(block.nLength, kUnsetLength);
    EXPECT_EQ(noBuffer.nLength, kUnsetLength);
    // These two already have the Extractor signature, so they go through the same three refusals
    // without an adapter.
    for (const Extractor& extract : {Extractor(ExtractMarkerBlock), Extractor(ExtractTextReply)}) {
        EXPECT_EQ(extract(nullptr, 3, destination.Data(), &copied), CMD_ERR_PARAMETER);
        EXPECT_EQ(extract(reply.Data(), 3, nullptr, &copied), CMD_ERR_PARAMETER);
        EXPECT_EQ(extract(reply.Data(), 3, destination.Data(), nullptr), CMD_ERR_PARAMETER);
    }
    // Holds for ExtractTextReply too: an absent pointer leaves the length as it was, where a
    // failed search would set it to 0.
    EXPECT_EQ(copied, kUnsetLength);
    EXPECT_EQ(destination.ToBytes(), Hex("EE EE EE"));
}

// ParseCounterReply

struct CounterCase {
    const char* szReply;
    int32_t nStatus;
    // kUnset in the failing cases, because a value is stored only once the closing 00 has been
    // found.
    uint32_t nValue;
};

// At least one digit must follow the first 5F and the 00 must follow the last digit directly, so
// '1A' fails although it starts with a digit. In "5F 5F '1' 00" the byte after the first 5F is no
// digit, and the search doesn't go on to the second.
const CounterCase kCounterCases[] = {
    {"5F '123' 00", CMD_OK, 123},
    {"41 5F '12' 00", CMD_OK, 12},
    {"5F '0' 00", CMD_OK, 0},
    {"5F '4294967295' 00", CMD_OK, 4294967295u},
    {"5F '4294967296' 00", CMD_OK, 0},  // taken modulo 2^32
    {"5F '4294967297' 00", CMD_OK, 1},
    {"5F '1' 00 5F '2' 00", CMD_OK, 1},
    {"5F '7' 00 41", CMD_OK, 7},
    {"5F 00", CMD_ERR_RESPONSE, kUnset},
    {"5F 00 00", CMD_ERR_RESPONSE, kUnset},  // no digit
    {"5F '12'", CMD_ERR_RESPONSE, kUnset},   // the digits run to the end
    {"5F '1A' 00", CMD_ERR_RESPONSE, kUnset},
    {"5F 5F '1' 00", CMD_ERR_RESPONSE, kUnset},  // only the first 5F is tried
    {"5F '-1' 00", CMD_ERR_RESPONSE, kUnset},
    {"5F ' 1' 00", CMD_ERR_RESPONSE, kUnset},
    {"'12' 00", CMD_ERR_RESPONSE, kUnset},
    {"41 42 5F", CMD_ERR_RESPONSE, kUnset},
};

// Each value starts as kUnset, so a partial result stored before a failure, such as the 12 of an
// unclosed reply, would be noticed.
TEST(ParseCounterReply, DigitsClosedDirectlyBy00) {
    for (const CounterCase& c : kCounterCases) {
        const ExactBytes reply(Hex(c.szReply));
        uint32_t value = kUnset;
        EXPECT_EQ(ParseCounterReply(reply.Data(), reply.Length(), &value), c.nStatus)
            << Describe(c.szReply);
        EXPECT_EQ(value, c.nValue) << Describe(c.szReply);
    }
}

// The flag scanners

struct FlagsCase {
    const char* szReply;
    int32_t nStatus;
    // Shared by parsers with three, one and two outputs. Entries a case omits are zero, and the
    // one-flag and two-flag tests don't compare them.
    uint32_t aFlags[3];
};

// The first two flags are bits 3 and 5 of the byte after 3D 21, and the third is bit 5 of the byte
// after that. So 28 00 gives 1, 1, 0, while 08 20 gives 1, 0, 1. The second byte may itself be the
// closing 00, as in the first case. A failure keeps what was stored: in "00 3D 21 08" the first
// two flags are set and the third is not, but the three-byte "3D 21 08" is refused before anything
// is stored.
TEST(ParseStatusFlags, KeepsFlagsStoredBeforeAFailure) {
    const FlagsCase cases[] = {
        {"3D 21 28 00", CMD_OK, {1, 1, 0}},
        {"3D 21 08 20 00", CMD_OK, {1, 0, 1}},
        {"3D 21 00 00", CMD_OK, {0, 0, 0}},
        {"3D 21 F7 DF 41 00", CMD_OK, {0, 1, 0}},
        {"41 3D 20 3D 21 FF FF 00", CMD_OK, {1, 1, 1}},
        {"3D 21 08 20", CMD_ERR_RESPONSE, {1, 0, 1}},  // no 00 after the third
        {"3D 21 08 20 41", CMD_ERR_RESPONSE, {1, 0, 1}},
        {"00 3D 21 08", CMD_ERR_RESPONSE, {1, 0, kUnset}},
        {"3D 21 08", CMD_ERR_RESPONSE, {kUnset, kUnset, kUnset}},
        {"41 42 3D 21", CMD_ERR_RESPONSE, {kUnset, kUnset, kUnset}},
        {"3D 22 08 00", CMD_ERR_RESPONSE, {kUnset, kUnset, kUnset}},
    };
    for (const FlagsCase& c : cases) {
        const ExactBytes reply(Hex(c.szReply));
        uint32_t flags[3] = {kUnset, kUnset, kUnset};
        EXPECT_EQ(ParseStatusFlags(reply.Data(), reply.Length(), &flags[0], &flags[1], &flags[2]),
                  c.nStatus)
            << Describe(c.szReply);
        // Compared after failures as well, since the flags already stored are part of the expected
        // result.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(flags[i], c.aFlags[i]) << Describe(c.szReply);
    }
}

// No closing 00 is needed here: the reply may end with the flag byte. The two bytes before it are
// passed over whatever they hold, so FF FF FE gives 0 and 00 00 03 gives 1. A reply that ends
// before the third byte leaves the flag alone.
TEST(ParseStatusFlag, Bit0OfTheThirdByteAfterTheHeader) {
    const FlagsCase cases[] = {
        {"3D 21 00 00 01", CMD_OK, {1}},
        {"3D 21 FF FF FE", CMD_OK, {0}},
        {"41 3D 21 00 00 03 00", CMD_OK, {1}},
        {"3D 21 00 00", CMD_ERR_RESPONSE, {kUnset}},
        {"3D 21 00", CMD_ERR_RESPONSE, {kUnset}},
        {"3D 20 00 00 01", CMD_ERR_RESPONSE, {kUnset}},
        {"41 41 3D 21", CMD_ERR_RESPONSE, {kUnset}},
    };
    for (const FlagsCase& c : cases) {
        const ExactBytes reply(Hex(c.szReply));
        uint32_t flag = kUnset;
        EXPECT_EQ(ParseStatusFlag(reply.Data(), reply.Length(), &flag), c.nStatus)
            << Describe(c.szReply);
        EXPECT_EQ(flag, c.aFlags[0]) << Describe(c.szReply);
    }
}

// The first flag is bit 0 of the byte after 5F and the second is bit 1 of the next one, so FE FD
// gives 0, 0 although both bytes are nearly full. In "5F 01 00" the 00 serves twice, as a second
// flag of 0 and as the close. In "5F 00 02" the 00 is only the first flag byte, so the reply is
// unclosed and fails with 0, 1 stored.
TEST(ParseFlagPair, KeepsTheFirstFlagWhenTheSecondIsMissing) {
    const FlagsCase cases[] = {
        {"5F 01 02 00", CMD_OK, {1, 1}},
        {"5F 01 00", CMD_OK, {1, 0}},  // the 00 after the first flag counts
        {"5F FE FD 41 00", CMD_OK, {0, 0}},
        {"41 5F 03 03 00", CMD_OK, {1, 1}},
        {"5F 01", CMD_ERR_RESPONSE, {1, kUnset}},
        {"5F 01 02", CMD_ERR_RESPONSE, {1, 1}},
        {"5F 00 02", CMD_ERR_RESPONSE, {0, 1}},  // a 00 as the first flag byte does not close
        {"41 5F", CMD_ERR_RESPONSE, {kUnset, kUnset}},
        {"5F", CMD_ERR_RESPONSE, {kUnset, kUnset}},
        {"41 42 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
    };
    for (const FlagsCase& c : cases) {
        const ExactBytes reply(Hex(c.szReply));
        uint32_t first = kUnset;
        uint32_t second = kUnset;
        EXPECT_EQ(ParseFlagPair(reply.Data(), reply.Length(), &first, &second), c.nStatus)
            << Describe(c.szReply);
        EXPECT_EQ(first, c.aFlags[0]) << Describe(c.szReply);
        EXPECT_EQ(second, c.aFlags[1]) << Describe(c.szReply);
    }
}

// The block parsers

struct ValuesCase {
    const char* szReply;
    int32_t nStatus;
    // 64 bits wide so that kUnset, 2779096485 as a positive number, lies outside the range of a
    // signed 32-bit output and can't be confused with a parsed value.
    int64_t aValues[2];  // kUnset where the output must stay as it was
};

// The marker for 16-bit outputs, which can't hold kUnset; Seen turns it back into kUnset for the
// tables.
constexpr uint16_t kUnsetWord = 0xA5A5;

// An output as the case tables hold it: kUnset when the parser left it alone.
int64_t Seen(int32_t value) {
    // A signed output was preset with kUnset cast to int32_t, which is negative, so the comparison
    // needs the same cast. Widening it directly would give a negative number that no table entry
    // matches.
    return value == static_cast<int32_t>(kUnset) ? int64_t{kUnset} : int64_t{value};
}
// The overload for 16-bit outputs. A word that really parsed as A5A5 would look untouched, so a
// case must not expect that value.
int64_t Seen(uint16_t value) {
    return value == kUnsetWord ? int64_t{kUnset} : int64_t{value};
}

// Each block parser behind one signature: up to two outputs, pre-set to kUnset and read back.
using BlockParser = std::function<int32_t(const uint8_t*, int32_t, int64_t*, int64_t*)>;

// One row per parser, so the buffer tests below can run the same checks over each of them.
struct BlockParserUnderTest {
    const char* szName;
    BlockParser parse;
    // Must parse with CMD_OK and carry its own closing 00, because the buffer tests pad it with 41
    // bytes that would otherwise become part of the block.
    const char* szValidReply;
};

// Each adapter presets its locals, calls the parser and copies the locals out whatever the status,
// so outputs changed by a failing call are seen. Parsers with one output don't touch the second
// pointer, which is why the tables expect kUnset there.
const BlockParserUnderTest kBlockParsers[] = {
    {"ParseDipSwitchReply",
     [](const uint8_t* reply, int32_t length, int64_t* a, int64_t* b) {
         uint16_t first = kUnsetWord;
         uint16_t second = kUnsetWord;
         const int32_t status = ParseDipSwitchReply(reply, length, &first, &second);
         *a = Seen(first);
         *b = Seen(second);
         return status;
     },
     "5F 01 02 03 04 00"},
    {"ParseNumberReply",
     [](const uint8_t* reply, int32_t length, int64_t* a, int64_t*) {
         int32_t number = static_cast<int32_t>(kUnset);
         const int32_t status = ParseNumberReply(reply, length, &number);
         *a = Seen(number);
         return status;
     },
     "5F '34' 00"},
    {"ParseDeviceIdReply",
     [](const uint8_t* reply, int32_t length, int64_t* a, int64_t*) {
         int32_t number = static_cast<int32_t>(kUnset);
         const int32_t status = ParseDeviceIdReply(reply, length, &number);
         *a = Seen(number);
         return status;
     },
     "3D 24 '12' 00"},
    {"ParseSingleFlag",
     [](const uint8_t* reply, int32_t length, int64_t* a, int64_t*) {
         uint32_t flag = kUnset;
         // An unsigned 32-bit flag widens to int64_t without changing, so kUnset needs no
         // translation through Seen.
         const int32_t status = ParseSingleFlag(reply, length, &flag);
         *a = flag;
         return status;
     },
     "3D 60 03 00"},
    {"ParsePaperInfo",
     [](const uint8_t* reply, int32_t length, int64_t* a, int64_t* b) {
         int32_t width = static_cast<int32_t>(kUnset);
         int32_t resolution = static_cast<int32_t>(kUnset);
         const int32_t status = ParsePaperInfo(reply, length, &width, &resolution);
         *a = Seen(width);
         *b = Seen(resolution);
         return status;
     },
     "3D 6E 01 00"},
};

// Looks a row up by the name the tests use. An unknown name fails the test and then yields the
// first row, because a reference has to refer to something; results after that failure mean
// nothing.
const BlockParserUnderTest& Parser(const std::string& name) {
    for (const BlockParserUnderTest& parser : kBlockParsers) {
        if (name == parser.szName) return parser;
    }
    ADD_FAILURE() << "no parser " << name;
    return kBlockParsers[0];
}

// Runs one parser over its table. Both outputs start as kUnset for each case and are compared even
// after a failure, so these parsers are held to storing nothing unless they succeed.
void CheckValues(const std::string& name, const std::vector<ValuesCase>& cases) {
    const BlockParserUnderTest& parser = Parser(name);
    for (const ValuesCase& c : cases) {
        const ExactBytes reply(Hex(c.szReply));
        int64_t values[2] = {kUnset, kUnset};
        EXPECT_EQ(parser.parse(reply.Data(), reply.Length(), &values[0], &values[1]), c.nStatus)
            << name << " " << Describe(c.szReply);
        EXPECT_EQ(values[0], c.aValues[0]) << name << " " << Describe(c.szReply);
        EXPECT_EQ(values[1], c.aValues[1]) << name << " " << Describe(c.szReply);
    }
}

// The lower byte comes first: 01 02 is 0x0201, or 513, and 03 04 is 0x0403, or 1027. The block
// ends at the first 00, so a zero among the four data bytes makes it too short: "5F 01 00 03 04
// 00" holds one byte and fails. A fifth data byte is ignored, and after a short first block no
// later 5F is tried.
TEST(ParseDipSwitchReply, TwoLittleEndianWordsFromFourDataBytes) {
    CheckValues("ParseDipSwitchReply",
                {
                    {"5F 01 02 03 04 00", CMD_OK, {513, 1027}},
                    {"5F FF FE 10 20 00", CMD_OK, {0xFEFF, 0x2010}},
                    {"5F 01 02 03 04 05 00", CMD_OK, {513, 1027}},
                    {"41 5F 5F 5F 5F 5F 00", CMD_OK, {0x5F5F, 0x5F5F}},
                    {"5F 01 02 03 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"5F 01 00 03 04 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"5F 00 5F 01 02 03 04 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"5F 01 02 03 04", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"01 02 03 04 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"5F", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                });
}

// Out-of-range numbers stop at the limits of int32_t instead of wrapping as in ParseDecimal:
// 4294967296 gives 2147483647 here and 0 there. Text after the digits is ignored, and a block
// without a leading number still succeeds with 0. White space is accepted before the sign but not
// between sign and digits, so '-' 20 '1' gives 0. The block needs two characters before its 00,
// which is why '7' alone fails.
TEST(ParseNumberReply, SignedDecimalThatSaturates) {
    CheckValues("ParseNumberReply",
                {
                    {"5F '34' 00", CMD_OK, {34, kUnset}},
                    {"5F '-12' 00", CMD_OK, {-12, kUnset}},
                    {"5F 20 09 '+7' 00", CMD_OK, {7, kUnset}},
                    {"5F 0A 0B 0C 0D '56' 00", CMD_OK, {56, kUnset}},
                    {"5F 08 '5' 00", CMD_OK, {0, kUnset}},  // 08 and 0E are not white space
                    {"5F 0E '5' 00", CMD_OK, {0, kUnset}},
                    {"5F '12A3' 00", CMD_OK, {12, kUnset}},
                    {"5F 'AB' 00", CMD_OK, {0, kUnset}},  // no digit gives 0
                    {"5F '--1' 00", CMD_OK, {0, kUnset}},
                    {"5F '-' 20 '1' 00", CMD_OK, {0, kUnset}},
                    {"5F '2147483647' 00", CMD_OK, {2147483647, kUnset}},
                    {"5F '2147483648' 00", CMD_OK, {2147483647, kUnset}},
                    {"5F '-2147483648' 00", CMD_OK, {-2147483647LL - 1, kUnset}},
                    {"5F '-2147483649' 00", CMD_OK, {-2147483647LL - 1, kUnset}},
                    {"5F '4294967296' 00", CMD_OK, {2147483647, kUnset}},
                    {"5F '99999999999999999999999' 00", CMD_OK, {2147483647, kUnset}},
                    {"5F '-99999999999999999999999' 00", CMD_OK, {-2147483647LL - 1, kUnset}},
                    {"5F '7' 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},  // one character is too few
                    {"5F '34'", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"'34' 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"5F 00 5F '34' 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                });
}

// Reads the number by the same rules as ParseNumberReply, with white space, sign and saturation,
// but one character is enough here: '5' gives 5. An empty block fails instead of giving 0, and it
// ends the search even if a filled block with the same code follows.
TEST(ParseDeviceIdReply, SignedDecimalInTheCode24Block) {
    CheckValues("ParseDeviceIdReply",
                {
                    {"3D 24 '12' 00", CMD_OK, {12, kUnset}},
                    {"3D 41 3D 24 '5' 00", CMD_OK, {5, kUnset}},
                    {"3D 24 20 '-7' 00", CMD_OK, {-7, kUnset}},
                    {"3D 24 'X' 00", CMD_OK, {0, kUnset}},
                    {"3D 24 '99999999999' 00", CMD_OK, {2147483647, kUnset}},
                    {"3D 24 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"3D 24 '5'", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"3D 25 '5' 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                    {"3D 24 00 3D 24 '5' 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                });
}

// Only bit 0 counts: 03 gives 1 and 02 gives 0. The first data byte must not be the closing 00, so
// "3D 60 00" is an empty block and fails where a flag of 0 might be expected. In "3D 6E 01 3D 60
// FF 00" the block of another code is passed over although no 00 separates the two.
TEST(ParseSingleFlag, Bit0OfTheCode60Block) {
    CheckValues("ParseSingleFlag", {
                                       {"3D 60 03 00", CMD_OK, {1, kUnset}},
                                       {"3D 60 02 00", CMD_OK, {0, kUnset}},
                                       {"3D 6E 01 3D 60 FF 00", CMD_OK, {1, kUnset}},
                                       {"3D 60 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                                       {"3D 60 01", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                                       {"3D 61 01 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                                   });
}

// A set bit 0 means a width of 58 and a clear one 80; a set bit 1 means a resolution of 203 and a
// clear one 180. The remaining bits don't matter: FC has both low bits clear and gives 80 and 180.
TEST(ParsePaperInfo, WidthFromBit0ResolutionFromBit1) {
    CheckValues("ParsePaperInfo", {
                                      {"3D 6E 01 00", CMD_OK, {58, 180}},
                                      {"3D 6E 02 00", CMD_OK, {80, 203}},
                                      {"3D 6E 03 00", CMD_OK, {58, 203}},
                                      {"3D 6E FC 00", CMD_OK, {80, 180}},
                                      {"3D 6E 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                                      {"3D 6F 01 00", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                                      {"3D 6E 01", CMD_ERR_RESPONSE, {kUnset, kUnset}},
                                  });
}

// A reply of one read's worth is copied on the stack; a longer one needs a buffer of its own.
TEST(BlockParsers, ShortReplyNeedsNoTemporaryBuffer) {
    for (const BlockParserUnderTest& parser : kBlockParsers) {
        Bytes bytes = Hex(parser.szValidReply);
        // 128 bytes is the longest reply expected to do without the heap. The padding comes after
        // the closing 00, so the block read is the same as in the short reply.
        bytes.resize(128, 0x41);
        const ExactBytes reply(bytes);
        int64_t values[2] = {kUnset, kUnset};
        // Set up after the test's own buffers exist, so that their allocations don't count as the
        // parser's.
        alloc_failure::Scope failFirst(1);
        EXPECT_EQ(parser.parse(reply.Data(), reply.Length(), &values[0], &values[1]), CMD_OK)
            << parser.szName;
        EXPECT_FALSE(alloc_failure::Reached()) << parser.szName;
        // Confirms that a value really was stored, which the status alone doesn't show.
        EXPECT_NE(values[0], kUnset) << parser.szName;
    }
}

TEST(BlockParsers, TemporaryBufferNotObtainedIsAMemoryFailureWithoutLeak) {
    for (const BlockParserUnderTest& parser : kBlockParsers) {
        Bytes bytes = Hex(parser.szValidReply);
        // One byte past the 128 that fit on the stack, so this is the shortest reply that needs a
        // temporary buffer.
        bytes.resize(129, 0x41);
        const ExactBytes reply(bytes);
        // Counted once the reply block exists and before the parser runs, so a difference
        // afterwards comes from the parser.
        const int64_t liveBefore = alloc_failure::Live();
        int64_t values[2] = {kUnset, kUnset};
        int32_t status;
        {
            // Confined to the inner block so that the failure is over before the second parse,
            // which needs its buffer.
            alloc_failure::Scope failFirst(1);
            status = parser.parse(reply.Data(), reply.Length(), &values[0], &values[1]);
            // Shows that the parser did ask for memory; without this a parser that fails for
            // another reason could seem to pass.
            EXPECT_TRUE(alloc_failure::Reached()) << parser.szName;
        }
        EXPECT_EQ(status, CMD_ERR_MEMORY) << parser.szName;
        EXPECT_EQ(values[0], kUnset) << parser.szName;
        EXPECT_EQ(values[1], kUnset) << parser.szName;
        EXPECT_EQ(alloc_failure::Live(), liveBefore) << parser.szName;
        // And with the buffer, the block is read as from a short reply.
        EXPECT_EQ(parser.parse(reply.Data(), reply.Length(), &values[0], &values[1]), CMD_OK)
            << parser.szName;
    }
}

// Replies long enough to need the buffer.
TEST(BlockParsers, ReleaseTheirBufferOnEveryPath) {
    for (const BlockParserUnderTest& parser : kBlockParsers) {
        // The parser's own valid reply takes the success path. The others cover a reply without a
        // header and blocks that are found but hold nothing before their 00, so a buffer kept on
        // an early return shows in the live count.
        for (const char* text : {parser.szValidReply, "41 42 43", "5F 00", "3D 24 00"}) {
            Bytes bytes = Hex(text);
            // Above the 128-byte limit, so the temporary buffer is really in play.
            bytes.resize(200, 0x41);
            const ExactBytes reply(bytes);
            const int64_t liveBefore = alloc_failure::Live();
            // Left without initial values because only the live count is compared here.
            int64_t values[2];
            parser.parse(reply.Data(), reply.Length(), &values[0], &values[1]);
            EXPECT_EQ(alloc_failure::Live(), liveBefore) << parser.szName << " " << text;
        }
    }
}

TEST(BlockParsers, LengthNotAboveZeroIsTooShortAndAllocatesNothing) {
    const ExactBytes reply(Hex("5F 01 02 03 04 00"));
    for (const BlockParserUnderTest& parser : kBlockParsers) {
        // Converted to an unsigned size, -1 and INT32_MIN become huge counts, so the length has to
        // be tested while it is still signed, before it sizes a buffer or a copy.
        for (int32_t length : {0, -1, INT32_MIN}) {
            int64_t values[2] = {kUnset, kUnset};
            alloc_failure::Scope failFirst(1);
            EXPECT_EQ(parser.parse(reply.Data(), length, &values[0], &values[1]), CMD_ERR_RESPONSE)
                << parser.szName << " length " << length;
            EXPECT_FALSE(alloc_failure::Reached()) << parser.szName << " length " << length;
            EXPECT_EQ(values[0], kUnset);
            EXPECT_EQ(values[1], kUnset);
        }
    }
}

TEST(BlockParsers, AbsentPointersAreRefusedBeforeAllocating) {
    const ExactBytes reply(Hex("5F 01 02 03 04 00"));
    // Covers the whole test: each refusal has to come before the parser asks for memory, and the
    // one Reached check near the end speaks for them together.
    alloc_failure::Scope failFirst(1);
    // One variable stands in for both word outputs, which is enough since no call here may store
    // anything. The three outputs start at 0 and are checked for it at the end.
    uint16_t word = 0;
    int32_t number = 0;
    uint32_t flag = 0;
    EXPECT_EQ(ParseDipSwitchReply(nullptr, 6, &word, &word), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseDipSwitchReply(reply.Data(), 6, nullptr, &word), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseDipSwitchReply(reply.Data(), 6, &word, nullptr), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseNumberReply(nullptr, 6, &number), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseNumberReply(reply.Data(), 6, nullptr), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseDeviceIdReply(nullptr, 6, &number), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseDeviceIdReply(reply.Data(), 6, nullptr), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseSingleFlag(nullptr, 6, &flag), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseSingleFlag(reply.Data(), 6, nullptr), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParsePaperInfo(nullptr, 6, &number, &number), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParsePaperInfo(reply.Data(), 6, nullptr, &number), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParsePaperInfo(reply.Data(), 6, &number, nullptr), CMD_ERR_PARAMETER);
    EXPECT_FALSE(alloc_failure::Reached());
    EXPECT_EQ(word, 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(flag, 0u);
}

// The parsers that scan the reply in place follow the same order of blame as the block parsers: an
// absent pointer is CMD_ERR_PARAMETER, and a length not above zero is CMD_ERR_RESPONSE. No output
// may change in either case.
TEST(ScanningParsers, AbsentPointersAndShortLengthsAreRefused) {
    // Holds complete data for ParseStatusFlags and ParseStatusFlag, so their refusals below come
    // from the arguments and not from the content.
    const ExactBytes reply(Hex("3D 21 28 00 01"));
    uint32_t a = kUnset;
    uint32_t b = kUnset;
    uint32_t c = kUnset;
    EXPECT_EQ(ParseCounterReply(nullptr, 5, &a), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseCounterReply(reply.Data(), 5, nullptr), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseStatusFlags(nullptr, 5, &a, &b, &c), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseStatusFlags(reply.Data(), 5, nullptr, &b, &c), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseStatusFlags(reply.Data(), 5, &a, nullptr, &c), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseStatusFlags(reply.Data(), 5, &a, &b, nullptr), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseStatusFlag(nullptr, 5, &a), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseStatusFlag(reply.Data(), 5, nullptr), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseFlagPair(nullptr, 5, &a, &b), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseFlagPair(reply.Data(), 5, nullptr, &b), CMD_ERR_PARAMETER);
    EXPECT_EQ(ParseFlagPair(reply.Data(), 5, &a, nullptr), CMD_ERR_PARAMETER);
    for (int32_t length : {0, -1, INT32_MIN}) {
        EXPECT_EQ(ParseCounterReply(reply.Data(), length, &a), CMD_ERR_RESPONSE);
        EXPECT_EQ(ParseStatusFlags(reply.Data(), length, &a, &b, &c), CMD_ERR_RESPONSE);
        EXPECT_EQ(ParseStatusFlag(reply.Data(), length, &a), CMD_ERR_RESPONSE);
        EXPECT_EQ(ParseFlagPair(reply.Data(), length, &a, &b), CMD_ERR_RESPONSE);
        // The reply's own bytes serve as the destination, as a refused call must not write to it.
        ReplyBlock block = {kUnsetLength, reply.Data()};
        EXPECT_EQ(ExtractUnderscoreBlock(reply.Data(), length, &block), CMD_ERR_RESPONSE);
        EXPECT_EQ(ExtractEqualsBlock(reply.Data(), 0x21, length, &block), CMD_ERR_RESPONSE);
        int32_t copied = kUnsetLength;
        uint8_t destination[5] = {};
        EXPECT_EQ(ExtractMarkerBlock(reply.Data(), length, destination, &copied), CMD_ERR_RESPONSE);
        // With a length of 0 or less even ExtractTextReply leaves the length out alone; it is
        // zeroed only once a nonempty reply has been searched in vain.
        EXPECT_EQ(ExtractTextReply(reply.Data(), length, destination, &copied), CMD_ERR_RESPONSE);
        EXPECT_EQ(copied, kUnsetLength);
        EXPECT_EQ(block.nLength, kUnsetLength);
    }
    // Checked once after the loop: the three outputs are shared by the calls above, so a store by
    // one of them that changes the value is caught here.
    EXPECT_EQ(a, kUnset);
    EXPECT_EQ(b, kUnset);
    EXPECT_EQ(c, kUnset);
}

}  // namespace
