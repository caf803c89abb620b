// SPDX-License-Identifier: Apache-2.0
#include "text_layout.h"

#include <gtest/gtest.h>

#include <sstream>

#include "progress_display.h"

namespace prninfo::cli {
namespace {

// Checks the command line's text layout: wrapping help text, shortening labels and drawing a
// progress line. The wrapping and progress tests sweep many widths for rules that must hold at
// each one, then pin exact results at chosen widths. Lines and Words take wrapped text apart for
// the sweep, one to measure each line and the other to compare content regardless of breaks.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Joins the words with nothing between them, so a break added inside a long URI compares equal
// too, while a lost, added or reordered character does not.
std::string Words(const std::string& text) {
    std::istringstream in(text);
    std::string words;
    for (std::string word; in >> word;) words += word;
    return words;
}

const std::string kHelp =
    "Devices (-d URI, repeatable; else $PRNINFO_DEVICE):\n"
    "  tcp://HOST[:PORT]        network printer (port 9100 by default)\n"
    "  serial:PATH[?baud=N&parity=none|even|odd&data=7|8&stop=1|2&flow=none|rtscts]\n"
    "  prninfo counters -d tcp://till-1 --warn auto-cuts=1500000  (8 when beyond)\n"
    "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text that runs on for a while and on.";

TEST(WrapText, NoLineWiderThanAskedAndNoCharacterLost) {
    for (size_t width = 12; width <= 100; ++width) {
        SCOPED_TRACE(width);
        const std::string wrapped = WrapText(kHelp, width);
        for (const std::string& line : Lines(wrapped)) EXPECT_LE(DisplayColumns(line), width);
        EXPECT_EQ(Words(wrapped), Words(kHelp));
    }
}

TEST(WrapText, KeepsWhatFitsAndHangsContinuationsUnderTheirColumn) {
    EXPECT_EQ(WrapText("  a  b\nc", 80), "  a  b\nc");
    // The description starts at column 17, so 9100 hangs there: the first line ends at 38 and the
    // number would take it to 43.
    EXPECT_EQ(WrapText("  tcp://HOST     network printer, port 9100", 40),
              "  tcp://HOST     network printer, port\n                 9100");
    // Past the middle, a column would leave too little room: four in instead.
    EXPECT_EQ(WrapText("  tcp://HOST     network printer, port 9100", 30),
              "  tcp://HOST     network\n      printer, port 9100");
    // The first line is exactly 10 wide: a line may fill the whole width.
    EXPECT_EQ(WrapText("prose that is long", 10), "prose that\nis long");
    // A URI too long for a line breaks before one of its options.
    EXPECT_EQ(WrapText("  serial:PATH?baud=N&parity=none", 24),
              "  serial:PATH?baud=N\n      &parity=none");
}

TEST(FitColumns, CutsBetweenCharactersAndMarksTheCut) {
    EXPECT_EQ(FitColumns("sim:receipt80", 20), "sim:receipt80");
    // The dots count towards the limit: 13 characters and 3 dots make 16.
    EXPECT_EQ(FitColumns("sim:slip-micr?answer=20", 16), "sim:slip-micr...");
    // Four two-byte characters do not fit in 7, so each counts as two here. The dots leave room
    // for 4, which is two whole characters.
    EXPECT_EQ(FitColumns("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 7), "\xC3\xA9\xC3\xA9...");
    // With less room than three dots need, only the dots that fit remain.
    EXPECT_EQ(FitColumns("abcdef", 2), "..");
}

TEST(ProgressLine, FitsEveryWidthOnOneLine) {
    const std::string labels[] = {"sim:receipt80", "tcp://a-very-long-host-name.example.org:9100",
                                  "serial:/dev/ttyUSB0?baud=38400&name=Caf\xC3\xA9"};
    for (const std::string& label : labels) {
        for (size_t columns = 0; columns <= 200; ++columns) {
            for (int percent : {0, 37, 100}) {
                SCOPED_TRACE(label + " at " + std::to_string(columns));
                const std::string line =
                    ProgressLine(label, DisplayColumns(label), percent, columns);
                // The last column stays free. Zero is handled apart because columns is unsigned: 0
                // - 1 would wrap to a huge limit that any line meets.
                EXPECT_LE(DisplayColumns(line), columns > 0 ? columns - 1 : 0);
                EXPECT_EQ(line.find('\n'), std::string::npos);
                if (columns >= 12) {
                    EXPECT_NE(line.find(std::to_string(percent) + "%"), std::string::npos);
                }
            }
        }
    }
    // Half of the 30 cells are filled. The line is 51 columns long although 99 are allowed, so the
    // bar does not grow to use the spare room.
    EXPECT_EQ(ProgressLine("sim:receipt80", 13, 50, 100),
              "sim:receipt80 [###############---------------]  50%");
}

}  // namespace
}  // namespace prninfo::cli
