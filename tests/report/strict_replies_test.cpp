// SPDX-License-Identifier: Apache-2.0
#include "report/strict_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace prninfo::cli {
namespace {

using namespace std::string_literals;

// Replies the simulator cannot send: those the library's lenient readings still take as a value.
struct CounterCase {
    // Streamed into the failure message, since the loop sets no trace and a failure would
    // otherwise not tell which row it came from.
    const char* what;
    // A std::string because replies hold 00 bytes, which would end a C string early.
    std::string reply;
    // An empty optional means that the reply must be refused, not that it reads as 0.
    std::optional<uint32_t> value;
};

// The frame is 5F, digits, 00. Bytes before the first 5F and after the closing 00 are passed over,
// but the reading does not start again at a later 5F: in 5F 5F 31 00 the byte after the first 5F
// is no digit, so the reply is refused.
TEST(StrictCounterReply, TakesDigitsClosedBy00AndNothingElse) {
    // The literals are split because a hex escape takes in every hex digit that follows: "\x5F123"
    // would be one oversized escape. The s suffix keeps the 00, which a plain "\0" would lose by
    // converting to an empty string.
    const CounterCase cases[] = {
        {"digits", "\x5F"s + "123" + "\0"s, 123},
        {"junk before the frame", "\x41\x5F"s + "12" + "\0"s, 12},
        {"bytes after the frame", "\x5F"s + "12" + "\0\x5F"s, 12},
        {"leading zeros", "\x5F"s + "007" + "\0"s, 7},
        {"the largest", "\x5F"s + "4294967295" + "\0"s, 4294967295u},
        {"no digit", "\x5F\0"s, std::nullopt},
        {"a letter", "\x5F"s + "1A" + "\0"s, std::nullopt},
        {"white space", "\x5F"s + " 45" + "\0"s, std::nullopt},
        {"a sign", "\x5F"s + "-1" + "\0"s, std::nullopt},
        {"a plus", "\x5F"s + "+7" + "\0"s, std::nullopt},
        {"beyond 32 bits", "\x5F"s + "4294967296" + "\0"s, std::nullopt},
        {"far beyond", "\x5F"s + "99999999999999999999" + "\0"s, std::nullopt},
        {"no closing 00", "\x5F"s + "12", std::nullopt},
        {"no 5F", "12\0"s, std::nullopt},
        {"only the first 5F", "\x5F\x5F"s + "1" + "\0"s, std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const CounterCase& c : cases) {
        EXPECT_EQ(StrictCounterReply(c.reply), c.value) << c.what;
    }
}

// Shared by the two tests below. For StrictNumberData the data is the bare number, for
// StrictDeviceIdReply it is the whole reply with its framing.
struct NumberCase {
    const char* what;
    std::string data;
    std::optional<int32_t> value;
};

// A sign counts as a character, so "-7" and "+5" pass while "7" alone is refused.
TEST(StrictNumberData, TakesASignedNumberOfTwoCharactersAtLeast) {
    // Both ends of the int32_t range are taken and the next value beyond each is refused, so a
    // number that does not fit must not wrap or be clamped.
    const NumberCase cases[] = {
        {"two digits", "42", 42},
        {"zero", "00", 0},
        {"negative", "-7", -7},
        {"plus", "+5", 5},
        {"the largest", "2147483647", 2147483647},
        {"the smallest", "-2147483648", INT32_MIN},
        {"one character", "7", std::nullopt},
        {"nothing", "", std::nullopt},
        {"a sign alone", "-", std::nullopt},
        {"two signs", "--1", std::nullopt},
        {"a letter", "4A", std::nullopt},
        {"white space before", " 42", std::nullopt},
        {"white space after", "42 ", std::nullopt},
        {"beyond 32 bits", "2147483648", std::nullopt},
        {"below 32 bits", "-2147483649", std::nullopt},
        {"far beyond", "99999999999999999999", std::nullopt},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(StrictNumberData(c.data), c.value) << c.what;
    }
}

// A lone byte is its own value, read as unsigned: FF gives 255, not -1. The exception is 01, which
// is refused. The longer form is 3D 24, a number and 00, and must fill the whole reply. Here a
// single digit is enough, unlike in StrictNumberData.
TEST(StrictDeviceIdReply, TakesOneByteOrTheNumberItAsksForAndNothingMore) {
    const NumberCase cases[] = {
        {"one byte", "\x20", 32},
        {"the byte 00", "\0"s, 0},
        {"the byte FF", "\xFF", 255},
        {"the number", "\x3D\x24"s + "4711" + "\0"s, 4711},
        {"a negative number", "\x3D\x24"s + "-7" + "\0"s, -7},
        {"a number of one digit", "\x3D\x24"s + "5" + "\0"s, 5},
        {"nothing", "", std::nullopt},
        {"junk before the byte", "\x81\x20", std::nullopt},
        {"junk after the byte", "\x20\x41\x42", std::nullopt},
        {"the byte twice", "\x20\x20", std::nullopt},
        {"the byte that asks for the number", "\x01", std::nullopt},
        {"the number twice", "\x3D\x24"s + "12" + "\0\x3D\x24"s + "12" + "\0"s, std::nullopt},
        {"junk before the number", "\x41\x3D\x24"s + "12" + "\0"s, std::nullopt},
        {"a number without its 00", "\x3D\x24"s + "12", std::nullopt},
        {"a number without digits", "\x3D\x24\0"s, std::nullopt},
        {"a letter in the number", "\x3D\x24"s + "1A" + "\0"s, std::nullopt},
        {"a number beyond 32 bits", "\x3D\x24"s + "2147483648" + "\0"s, std::nullopt},
        {"another block", "\x3D\x60"s + "1" + "\0"s, std::nullopt},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(StrictDeviceIdReply(c.data), c.value) << c.what;
    }
}

}  // namespace
}  // namespace prninfo::cli
