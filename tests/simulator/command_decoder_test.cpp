// SPDX-License-Identifier: Apache-2.0
#include "command_decoder.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace {

using prninfo::sim::Command;
using prninfo::sim::CommandDecoder;
using simtest::Hex;

// Checks that the decoder picks commands out of a byte stream. DecodeAll cuts the input into
// pieces and feeds them to one decoder, so a command begun in one piece can end in the next, and
// returns descriptions in order of arrival. The table test repeats each input with several piece
// sizes and expects the same list; a second test watches the decoder's byte counts. The piece size
// must not be zero, or the loop would never advance.
std::vector<std::string> DecodeAll(const simtest::Bytes& input, size_t pieceSize) {
    CommandDecoder decoder;
    std::vector<std::string> seen;
    for (size_t at = 0; at < input.size(); at += pieceSize) {
        const size_t n = std::min(pieceSize, input.size() - at);
        decoder.Feed(input.data() + at, n,
                     [&](const Command& c) { seen.push_back(prninfo::sim::DescribeCommand(c)); });
    }
    return seen;
}

struct DecodeCase {
    const char* what;
    const char* input;
    std::vector<std::string> commands;
};

// Counter numbers arrive low byte first: 2C 01 is 012Ch, or 300. In the truncated case 1D 49 is
// therefore taken as 491Dh, or 18717, and the 24 left over is dropped as garbage.
const DecodeCase kCases[] = {
    {"information", "1D 49 41", {"info 41"}},
    {"counter read, high byte used", "1D 67 32 00 2C 01", {"counter read 300"}},
    {"counter reset", "1D 67 30 00 14 00", {"counter reset 20"}},
    {"marker query", "10 14 12 00 03", {"marker query"}},
    {"back to back",
     "1D 49 44 1D 67 32 00 94 00 1D 49 01",
     {"info 44", "counter read 148", "info 01"}},
    {"garbage before and between", "00 FF 41 1D 49 42 5F 5F 1D 49 6E", {"info 42", "info 6E"}},
    {"a 1D inside garbage starts over", "1D 1D 1D 49 21", {"info 21"}},
    {"unknown counter function resynchronises", "1D 67 31 00 14 00 1D 49 74", {"info 74"}},
    {"counter without its 00 is dropped", "1D 67 32 01 14 00 1D 49 60", {"info 60"}},
    // A cut counter command takes the next bytes as its number, as a device would; the command
    // after that comes through.
    {"truncated counter command",
     "1D 67 32 00 1D 49 24 1D 49 41",
     {"counter read 18717", "info 41"}},
    {"marker prefix broken off", "10 14 12 1D 49 70", {"info 70"}},
    {"selector 1D is data, not a new command", "1D 49 1D 49 41", {"info 1D"}},
    {"nothing but garbage", "FF FE 00 3D 21 5F 10 14", {}},
};

TEST(CommandDecoder, DecodesTheSameWhateverTheSplit) {
    for (const DecodeCase& c : kCases) {
        const simtest::Bytes input = Hex(c.input);
        // One byte more than the input has feeds it whole in a single call; the small sizes split
        // it inside commands.
        for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, input.size() + 1}) {
            EXPECT_EQ(DecodeAll(input, piece), c.commands) << c.what << ", pieces of " << piece;
        }
    }
}

TEST(CommandDecoder, HoldsNoMoreThanOneCommandAndCountsWhatItDrops) {
    CommandDecoder decoder;
    int commands = 0;
    const simtest::Bytes junk(100000, 0xA5);
    decoder.Feed(junk.data(), junk.size(), [&](const Command&) { ++commands; });
    EXPECT_EQ(commands, 0);
    EXPECT_EQ(decoder.DiscardedBytes(), junk.size());
    // Five of a counter read's six bytes: they stay pending until the high byte of the number,
    // sent below, completes counter 20.
    const simtest::Bytes partial = Hex("1D 67 32 00 14");
    decoder.Feed(partial.data(), partial.size(), [&](const Command&) { ++commands; });
    EXPECT_EQ(decoder.PendingBytes(), 5u);
    EXPECT_LE(decoder.PendingBytes(), CommandDecoder::kLongestCommand);
    const simtest::Bytes last = Hex("00");
    decoder.Feed(last.data(), last.size(), [&](const Command&) { ++commands; });
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(decoder.PendingBytes(), 0u);
}

}  // namespace
