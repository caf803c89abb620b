// SPDX-License-Identifier: Apache-2.0
// The device model's answers against bytes written out by hand from the command and reply
// descriptions.
#include "device.h"

#include <gtest/gtest.h>

#include "hex.h"

namespace {

using prninfo::sim::Command;
using prninfo::sim::CommandDecoder;
using prninfo::sim::Device;
using prninfo::sim::Profile;
using simtest::Hex;
using simtest::ToHex;

// Feeds hand-written command bytes to device models and compares the reply bytes and counter
// values. Builtin loads a named profile for a Device, and Exchange runs the bytes through a
// decoder and hands each command to that device, collecting its replies as hex. The device keeps
// its counters between exchanges, so tests of resets reuse one device while the answer table makes
// a new one for each row. The wear tests bypass the decoder and ask the device for its counters at
// chosen times.
Profile Builtin(const std::string& name) {
    Profile profile;
    std::string error;
    // A fatal assertion returns without a value, so it can't be used in a function that returns a
    // Profile. After a failed load the test is marked failed but still runs on with whatever the
    // profile holds.
    EXPECT_TRUE(prninfo::sim::LoadProfile(name, &profile, &error)) << error;
    return profile;
}

// Everything the device sends back for `input`, "-" for each command it leaves unanswered.
std::vector<std::string> Exchange(Device& device, const std::string& input) {
    // The decoder lives for one call only, so a command must be complete within its input; half a
    // command is lost when the call returns.
    CommandDecoder decoder;
    std::vector<std::string> replies;
    const simtest::Bytes bytes = Hex(input);
    decoder.Feed(bytes.data(), bytes.size(), [&](const Command& c) {
        // The time is the same for every command, so no simulated time passes between the commands
        // of an exchange.
        const auto reply = device.Answer(c, prninfo::sim::TimePoint{});
        // Bytes the decoder drops never get here and leave no entry, so "-" means a command was
        // recognised and the device stayed silent.
        replies.push_back(reply ? ToHex(*reply) : "-");
    });
    return replies;
}

struct AnswerCase {
    const char* profile;
    const char* command;
    const char* reply;  // "-": no answer
};

// Adding 128 to a counter's number asks for its cumulative value: 94h is 148, or 20 + 128, and BCh
// is 188, or 60 + 128. Values are sent as decimal digits between 5F and 00, while the two numbers
// answering 6F and 70 are binary with the low byte first, so 1101h goes out as 01 11.
const AnswerCase kAnswers[] = {
    {"receipt80", "1D 49 44", "5F 52 38 30 41 30 30 31 32 33 34 35 00"},  // 'R80A0012345'
    {"receipt80", "1D 49 42", "5F 53 69 6D 75 6C 61 74 65 64 20 44 65 76 69 63 65 73 00"},
    {"receipt80", "1D 49 41", "5F 52 38 30 20 56 65 72 20 32 2E 30 34 00"},  // 'R80 Ver 2.04'
    {"receipt80", "1D 49 45", "5F 41 4E 4B 00"},
    {"receipt80", "1D 49 6F", "5F 01 11 22 22 00"},  // 4353 = 1101h, 8738 = 2222h
    {"receipt80", "1D 49 70", "5F 01 01 04 05 00"},  // 257, 1284
    {"receipt80", "1D 49 21", "3D 21 48 40 41 00"},  // flags 1 and 4
    {"receipt80", "1D 49 01", "20"},
    {"receipt80", "1D 49 24", "-"},
    {"receipt80", "1D 49 74", "5F 34 32 00"},
    {"receipt80", "1D 49 60", "3D 60 41 00"},
    {"receipt80", "1D 49 6E", "3D 6E 42 00"},  // 80 mm, 203 dpi
    {"receipt80", "1D 49 72", "-"},
    {"receipt80", "10 14 12 00 03", "-"},
    {"receipt80", "1D 67 32 00 14 00", "5F 31 35 33 32 30 00"},     // 15320
    {"receipt80", "1D 67 32 00 94 00", "5F 39 38 32 33 31 31 00"},  // 982311
    {"receipt80", "1D 67 32 00 B2 00", "5F 32 34 35 35 37 00"},     // auto-cut, cumulative
    {"receipt80", "1D 67 32 00 0B 00", "-"},                        // no slip station
    {"receipt80", "1D 67 32 00 80 00", "-"},                        // 0 + 128: no counter 0
    {"receipt58", "1D 49 45", "-"},
    {"receipt58", "1D 49 6E", "3D 6E 41 00"},  // 58 mm, 180 dpi
    {"receipt58", "1D 49 21", "3D 21 60 40 40 00"},
    {"receipt58", "1D 49 60", "3D 60 40 00"},
    {"receipt58", "1D 49 74", "5F 30 37 00"},  // 7, sent with two digits
    {"receipt58", "1D 67 32 00 32 00", "-"},   // no cutter
    {"slip-micr", "1D 49 01", "01"},
    {"slip-micr", "1D 49 24", "3D 24 34 37 31 31 00"},  // 4711
    {"slip-micr", "1D 49 21", "3D 21 68 60 40 00"},
    {"slip-micr", "1D 67 32 00 3C 00", "5F 31 35 32 30 00"},  // MICR reads 1520
    {"slip-micr", "1D 67 32 00 BC 00", "5F 33 30 32 31 31 00"},
    {"slip-micr", "1D 67 32 00 8B 00", "5F 31 32 30 34 33 32 31 00"},  // front slip, cumulative
    {"check-scanner", "1D 49 24", "3D 24 2D 37 00"},                   // -7
    {"check-scanner", "1D 49 6F", "-"},
    {"check-scanner", "1D 49 70", "-"},
    {"check-scanner", "1D 49 6E", "-"},
    {"check-scanner", "1D 49 60", "-"},
    {"check-scanner", "1D 67 32 00 3C 00", "5F 33 34 30 30 00"},  // ASF 3400
    {"check-scanner", "1D 67 32 00 BD 00", "5F 31 31 38 30 30 32 00"},
    {"check-scanner", "1D 67 32 00 3F 00", "5F 33 33 30 35 00"},
    {"check-scanner", "1D 67 32 00 14 00", "-"},
};

TEST(Device, AnswersEachCommandAsItsProfileSays) {
    for (const AnswerCase& c : kAnswers) {
        // Each row gets its own device, so no row depends on the ones before it.
        Device device(Builtin(c.profile));
        // Comparing with a list of one entry also checks that the row's bytes decode to exactly
        // one command.
        EXPECT_EQ(Exchange(device, c.command), std::vector<std::string>{c.reply})
            << c.profile << ": " << c.command;
    }
}

TEST(Device, AnswersWhatAProfileOfItsOwnAdds) {
    Profile profile;
    std::string error;
    // The keys of other_info are hexadecimal with or without 0x, as the commands 72, 02 and 43
    // below show. A string value is sent as framed text, a number as one bare byte: 95 is 5Fh. The
    // counter values are the largest that 32 bits hold, so a signed conversion on the way out
    // would show.
    ASSERT_TRUE(prninfo::sim::ParseProfile(
        R"({"name": "own", "printer_name": "Own", "number": -3, "device_id": 0,
            "other_info": {"72": "kind A", "0x02": 95, "43": ""}, "marker_reply": "M1",
            "counters": {"odd": {"number": 99, "current": 4294967295, "cumulative": 4294967295}}})",
        "own.json", &profile, &error))
        << error;
    Device device(profile);
    // Nine commands give nine entries in the same order. The last two read counter 99 as 63h and
    // its cumulative value as E3h, which is 99 + 128 = 227.
    EXPECT_EQ(Exchange(device,
                       "10 14 12 00 03 1D 49 72 1D 49 02 1D 49 43 1D 49 74 1D 49 01 1D 49 24 "
                       "1D 67 32 00 63 00 1D 67 32 00 E3 00"),
              (std::vector<std::string>{
                  "37 4D 43 4D 31 00",        // marker block
                  "5F 6B 69 6E 64 20 41 00",  // 'kind A'
                  "5F",                       // a raw byte, no framing: here a 5F
                  "5F 00",                    // an empty text
                  "5F 2D 33 00",              // -3
                  "00",                       // device ID 0, no second step
                  "-",
                  "5F 34 32 39 34 39 36 37 32 39 35 00",
                  "5F 34 32 39 34 39 36 37 32 39 35 00",
              }));
}

TEST(Device, ResetZeroesTheCurrentValueOnlyAndIsNeverAnswered) {
    Device device(Builtin("receipt80"));
    // All three commands reach the same device, so the reads see the effect of the reset: the
    // current value is now the digit 0, and the cumulative one is still 982311.
    EXPECT_EQ(Exchange(device, "1D 67 30 00 14 00 1D 67 32 00 14 00 1D 67 32 00 94 00"),
              (std::vector<std::string>{"-", "5F 30 00", "5F 39 38 32 33 31 31 00"}));
    // Other counters keep their values; a reset of a counter the device lacks changes nothing.
    EXPECT_EQ(Exchange(device, "1D 67 30 00 0B 00 1D 67 32 00 15 00"),
              (std::vector<std::string>{"-", "5F 33 36 37 36 38 30 00"}));
}

TEST(Device, CounterSixtyIsWhicheverCounterTheDeviceHasThere) {
    // MICR reads on the slip printer, the sheet feeder on the scanner: same bytes, other counter.
    Device slip(Builtin("slip-micr"));
    Device scanner(Builtin("check-scanner"));
    EXPECT_EQ(slip.Counter("read_micr", {})->current, 1520u);
    EXPECT_EQ(scanner.Counter("asf", {})->current, 3400u);
    // Only the effect on the device matters here, so the replies are thrown away. The number 3Ch
    // is 60, which on this device must reach the feeder's counter.
    Exchange(scanner, "1D 67 30 00 3C 00");
    EXPECT_EQ(scanner.Counter("asf", {})->current, 0u);
    EXPECT_EQ(scanner.Counter("asf", {})->cumulative, 120400u);
}

TEST(Device, WearGrowsTheCountersOfPrintingTogether) {
    Device device(Builtin("receipt80"));
    const prninfo::sim::TimePoint start{};
    const auto before = device.Counters(start);
    // Wear counts from the time given here, the same one the first snapshot was taken at, so the
    // differences below cover exactly eight seconds: 10 lines a second make 80 lines.
    device.SetWear(10.0, start);  // ten lines a second
    const auto after = device.Counters(start + std::chrono::seconds(8));
    auto grown = [&](const char* name) { return after.at(name).current - before.at(name).current; };
    EXPECT_EQ(grown("line_feed"), 80u);
    EXPECT_EQ(grown("machine_line_feed"), 80u);
    EXPECT_EQ(grown("head_energization"), 80u * prninfo::sim::kHeadEnergizationPerLine);
    // Integer division: only whole cuts count, and lines short of the next cut do not show yet.
    EXPECT_EQ(grown("auto_cut"), 80u / prninfo::sim::kLinesPerCut);
    // This counter follows the seconds that pass, not the lines printed.
    EXPECT_EQ(grown("product_active_time"), 8u);
    EXPECT_EQ(after.at("line_feed").cumulative - before.at("line_feed").cumulative, 80u);
}

TEST(Device, WearIsTheSameHoweverOftenTheCountersAreLookedAt) {
    struct Case {
        double linesPerSecond;
        long long stepMicros;  // how far apart the looks are
    };
    // Many of these looks cover far less than a line: at 0.7 lines a second, a step of 1000 us is
    // 0.0007 of a line. A device that rounded at each look and forgot the rest would never count
    // one.
    const Case cases[] = {{10.0, 8000000},  {10.0, 100000}, {10.0, 7000}, {10.0, 333},
                          {3.3, 100000},    {3.3, 7000},    {0.7, 7000},  {0.7, 1000},
                          {100.0, 8000000}, {100.0, 7000},  {100.0, 333}};
    const prninfo::sim::TimePoint start{};
    const auto end = start + std::chrono::seconds(8);
    for (const Case& c : cases) {
        Device device(Builtin("receipt80"));
        const auto before = device.Counters(start);
        device.SetWear(c.linesPerSecond, start);
        for (auto t = start; t < end;) {
            // The last step is cut to land on the end exactly. Steps of 333 us reach 7999992 us
            // after 24024 looks, which leaves one of 8 us.
            t = std::min(end, t + std::chrono::microseconds(c.stepMicros));
            // The value is not needed; the call is made because looking is what might disturb the
            // count.
            device.Counter("line_feed", t);
        }
        const auto after = device.Counters(end);
        auto grown = [&](const char* name) {
            return after.at(name).current - before.at(name).current;
        };
        // Truncated, since an unfinished line is not counted: 8 s at 3.3 lines a second is 26.4,
        // so 26 lines, and at 0.7 it is 5.6, so 5.
        const uint32_t lines = static_cast<uint32_t>(8 * c.linesPerSecond);
        const std::string how = std::to_string(c.linesPerSecond) + " lines/s, looked at every " +
                                std::to_string(c.stepMicros) + " us";
        EXPECT_EQ(grown("line_feed"), lines) << how;
        EXPECT_EQ(grown("machine_line_feed"), lines) << how;
        EXPECT_EQ(grown("head_energization"), lines * prninfo::sim::kHeadEnergizationPerLine)
            << how;
        // Each look adds less than a cut: the cuts must still come.
        EXPECT_EQ(grown("auto_cut"), lines / prninfo::sim::kLinesPerCut) << how;
        EXPECT_EQ(grown("product_active_time"), 8u) << how;
        EXPECT_EQ(after.at("auto_cut").cumulative - before.at("auto_cut").cumulative,
                  lines / prninfo::sim::kLinesPerCut)
            << how;
    }
}

}  // namespace
