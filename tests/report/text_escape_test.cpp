// SPDX-License-Identifier: Apache-2.0
#include "report/text_escape.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

namespace prninfo::cli {
namespace {

// U+FFFD, the replacement character, encoded in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// One input and what each of the three functions must make of it.
struct EscapeCase {
    const char* what;
    // Raw input, not necessarily valid UTF-8.
    std::string bytes;
    std::string valid_utf8;
    std::string terminal;
    std::string label;
};

std::vector<EscapeCase> Cases() {
    // In these rows each rejected byte gets its own replacement: the surrogate ED A0 80 gives
    // three, not one.
    const std::string r = kFffd;
    // Literals such as "a\xFF" "b" are split because b, c, d and digits are hex digits and would
    // be read as part of the escape.
    return {
        {"plain text", "TM-80 v2", "TM-80 v2", "TM-80 v2", "TM-80 v2"},
        {"two-byte character", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"four-byte character", "\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8",
         "\xF0\x9F\x96\xA8"},
        {"stray byte",
         "a\xFF"
         "b",
         "a" + r + "b", "a\\xFFb", "a" + r + "b"},
        {"sequence cut at the end", "a\xC3", "a" + r, "a\\xC3", "a" + r},
        {"overlong slash", "\xC0\xAF", r + r, "\\xC0\\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r, "\\xED\\xA0\\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, "\\xF4\\x90\\x80\\x80", r + r + r + r},
        {"terminal escape", "\x1B[2Jx", "\x1B[2Jx", "\\x1B[2Jx", "\\\\x1B[2Jx"},
        {"8-bit CSI byte",
         "\x9B"
         "31m",
         r + "31m", "\\x9B31m", r + "31m"},
        {"C1 control as UTF-8",
         "\xC2\x9B"
         "31m",
         "\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m", "\\\\xC2\\\\x9B31m"},
        {"quote, backslash, line feed", "a\"b\\c\nd", "a\"b\\c\nd", "a\"b\\\\c\\x0Ad",
         "a\\\"b\\\\c\\nd"},
        {"carriage return, tab, delete", "\r\t\x7F", "\r\t\x7F", "\\x0D\\x09\\x7F",
         "\\\\x0D\\\\x09\\\\x7F"},
        {"right-to-left override",
         "ab\xE2\x80\xAE"
         "cd",
         "ab\xE2\x80\xAE"
         "cd",
         "ab\\u202Ecd", "ab\\\\u202Ecd"},
        {"each bidirectional control and separator",
         "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8"
         "\xE2\x81\xA9\xE2\x80\xA8\xE2\x80\xA9",
         "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8"
         "\xE2\x81\xA9\xE2\x80\xA8\xE2\x80\xA9",
         "\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069\\u2028\\u2029",
         "\\\\u202A\\\\u202B\\\\u202C\\\\u202D\\\\u2066\\\\u2067\\\\u2068\\\\u2069\\\\u2028"
         "\\\\u2029"},
        {"their neighbours stay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\\u2029\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\\\\u2029\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3), "a\\x00b", "a\\\\x00b"},
    };
}

TEST(TextEscape, EachPlaceGetsItsOwnSafeForm) {
    for (const EscapeCase& c : Cases()) {
        // Names the row when one of the three comparisons fails.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ValidUtf8(c.bytes), c.valid_utf8);
        EXPECT_EQ(TerminalText(c.bytes), c.terminal);
        EXPECT_EQ(PrometheusLabelValue(c.bytes), c.label);
    }
}

// What must never reach a terminal raw: controls, DEL, C1 controls (as UTF-8 or as one byte),
// and the layout characters. Returns the first one found in a valid UTF-8 text, or empty.
std::string FirstActingCharacter(const std::string& text, bool line_feed_allowed = false) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Looking past the end gives 0, so the tests below can look ahead without bounds checks of
        // their own. In valid UTF-8 a C2 or E2 has its following bytes, so this 0 does not decide
        // a match there.
        const auto byte = [&](size_t at) {
            return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
        };
        const unsigned char c = byte(i);
        // Indented JSON has real line feeds as layout, so the caller can let them through; the
        // other controls still count.
        if ((c < 0x20 && !(line_feed_allowed && c == '\n')) || c == 0x7F) return text.substr(i, 1);
        // C2 80 to C2 9F encode U+0080 to U+009F. C2 A0, the no-break space, is the first one
        // allowed.
        if (c == 0xC2 && byte(i + 1) < 0xA0) return text.substr(i, 2);
        // E2 80 A8 to AE are U+2028 to U+202E, and E2 81 A6 to A9 are U+2066 to U+2069. Advancing
        // by single bytes is enough, since a continuation byte (80 to BF) equals none of the
        // values that start a match.
        const bool bidi_or_separator =
            (c == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0xA8 && byte(i + 2) <= 0xAE) ||
            (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9);
        if (bidi_or_separator) return text.substr(i, 3);
    }
    // Empty stands for nothing found. A NUL that is found comes back as a string of length one, so
    // it still differs from "".
    return {};
}

// Random bytes, with the sequences that matter far more often than chance would bring them.
std::string RandomText(std::mt19937& random) {
    // The unfinished E2 80 is there so that the piece after it may complete it or leave it broken.
    static const std::vector<std::string> kPieces = {
        "\x1B[2J",  "\xE2\x80\xAE", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x81\xA6",
        "\xC2\x85", "\xC2\x9B",     "\x7F",         "\\",           "\"",
        "\n",       "\xE2\x80",     "\xC3\xA9"};
    std::string bytes;
    // 0 to 11 pieces, so the empty text is tried as well.
    const size_t pieces = random() % 12;
    for (size_t i = 0; i < pieces; ++i) {
        if (random() % 2 == 0) {
            bytes += kPieces[random() % kPieces.size()];
        } else {
            bytes += static_cast<char>(random() % 256);
        }
    }
    return bytes;
}

TEST(TextEscape, RandomTextNeverBreaksOrActsInJsonTerminalOrMetricLines) {
    // The standard fixes the output of mt19937 for a given seed, and RandomText uses plain
    // remainders rather than library distributions, so a failing round comes back on the next run.
    std::mt19937 random(12345);
    for (int round = 0; round < 5000; ++round) {
        const std::string bytes = RandomText(random);
        // The input is shown as hex, because printing it raw would send its control bytes to the
        // terminal that shows the failure.
        SCOPED_TRACE(HexBytes(bytes));

        // Must come before the JSON step: dump() throws on invalid UTF-8 by default.
        const std::string json_text = ValidUtf8(bytes);
        for (bool one_line : {true, false}) {
            std::string dumped;
            const nlohmann::json document = {{"text", json_text}};
            // An indent of -1 puts the document on one line; 2 spreads it over several.
            ASSERT_NO_THROW(dumped = JsonWithoutInvisibles(document.dump(one_line ? -1 : 2)));
            if (one_line) {
                EXPECT_EQ(dumped.find('\n'), std::string::npos);
            }
            // Reading the document back must give the same text, so escaping may change only how a
            // character is written. A raw line feed inside a string would also fail here, although
            // the next check lets line feeds pass in the indented form.
            EXPECT_EQ(nlohmann::json::parse(dumped)["text"].get<std::string>(), json_text);
            EXPECT_EQ(FirstActingCharacter(dumped, !one_line), "");
        }

        const std::string terminal = TerminalText(bytes);
        // ValidUtf8 leaves valid text as it is, so an unchanged result shows that the text was
        // valid already.
        EXPECT_EQ(ValidUtf8(terminal), terminal);
        EXPECT_EQ(FirstActingCharacter(terminal), "");

        const std::string label = PrometheusLabelValue(bytes);
        EXPECT_EQ(ValidUtf8(label), label);
        EXPECT_EQ(FirstActingCharacter(label), "");
        // Walks the label as a parser would: a backslash must start one of \\, \" or \n, and a
        // quote outside such a pair would end the value early.
        for (size_t i = 0; i < label.size(); ++i) {
            if (label[i] == '\\') {
                // An assertion rather than an expectation, because the next line reads that
                // character.
                ASSERT_LT(i + 1, label.size());
                EXPECT_NE(std::string("\\\"n").find(label[i + 1]), std::string::npos);
                ++i;
            } else {
                EXPECT_NE(label[i], '"');
            }
        }
    }
}

TEST(TextEscape, JsonKeepsItsLayoutAndEscapesOnlyInsideStrings) {
    // dump() itself escapes only 1B here; the override, DEL and the C1 control leave it raw and
    // are left to JsonWithoutInvisibles.
    const nlohmann::json document = {{"maker",
                                      "ab\xE2\x80\xAE"
                                      "cd\x7F\xC2\x85\x1B"}};
    EXPECT_EQ(JsonWithoutInvisibles(document.dump()),
              R"({"maker":"ab\u202ecd\u007f\u0085\u001b"})");
    // The line feeds and spaces of the layout stay raw while the string gets the same escapes as
    // on one line.
    EXPECT_EQ(JsonWithoutInvisibles(document.dump(2)),
              "{\n  \"maker\": \"ab\\u202ecd\\u007f\\u0085\\u001b\"\n}");
}

TEST(TextEscape, HexBytes) {
    EXPECT_EQ(HexBytes(""), "");
    EXPECT_EQ(HexBytes("\x1D\x49\x44"), "1D 49 44");
    // The length is given because the text starts with 00 and would otherwise be taken as empty.
    EXPECT_EQ(HexBytes(std::string("\0\xFF", 2)), "00 FF");
}

}  // namespace
}  // namespace prninfo::cli
