#include "report/text_escape.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

namespace prninfo::cli {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct EscapeCase {
    const char* what;
    std::string bytes;
    std::string valid_utf8;
    std::string terminal;
    std::string label;
};

std::vector<EscapeCase> Cases() {
    const std::string r = kFffd;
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
        {"terminal escape", "\x1B[2Jx", "\x1B[2Jx", "\\x1B[2Jx", "\x1B[2Jx"},
        {"8-bit CSI byte",
         "\x9B"
         "31m",
         r + "31m", "\\x9B31m", r + "31m"},
        {"C1 control as UTF-8",
         "\xC2\x9B"
         "31m",
         "\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m",
         "\xC2\x9B"
         "31m"},
        {"quote, backslash, line feed", "a\"b\\c\nd", "a\"b\\c\nd", "a\"b\\\\c\\x0Ad",
         "a\\\"b\\\\c\\nd"},
        {"carriage return, tab, delete", "\r\t\x7F", "\r\t\x7F", "\\x0D\\x09\\x7F", "\r\t\x7F"},
        {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3), "a\\x00b",
         std::string("a\0b", 3)},
    };
}

TEST(TextEscape, EachPlaceGetsItsOwnSafeForm) {
    for (const EscapeCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ValidUtf8(c.bytes), c.valid_utf8);
        EXPECT_EQ(TerminalText(c.bytes), c.terminal);
        EXPECT_EQ(PrometheusLabelValue(c.bytes), c.label);
    }
}

TEST(TextEscape, RandomBytesNeverBreakJsonTerminalOrMetricLines) {
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 24, '\0');
        for (char& b : bytes) b = static_cast<char>(random() % 256);

        const std::string json_text = ValidUtf8(bytes);
        std::string dumped;
        ASSERT_NO_THROW(dumped = nlohmann::json(json_text).dump()) << HexBytes(bytes);
        EXPECT_EQ(dumped.find('\n'), std::string::npos);
        EXPECT_EQ(nlohmann::json::parse(dumped).get<std::string>(), json_text);

        const std::string terminal = TerminalText(bytes);
        EXPECT_EQ(ValidUtf8(terminal), terminal) << HexBytes(bytes);
        for (unsigned char c : terminal) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << HexBytes(bytes);
        for (size_t i = 0; i + 1 < terminal.size(); ++i) {
            const bool c1 =
                terminal[i] == '\xC2' && static_cast<unsigned char>(terminal[i + 1]) < 0xA0;
            EXPECT_FALSE(c1) << HexBytes(bytes);
        }

        const std::string label = PrometheusLabelValue(bytes);
        EXPECT_EQ(label.find('\n'), std::string::npos) << HexBytes(bytes);
        EXPECT_EQ(ValidUtf8(label), label);
        for (size_t i = 0; i < label.size(); ++i) {
            if (label[i] == '\\') {
                ASSERT_LT(i + 1, label.size());
                EXPECT_NE(std::string("\\\"n").find(label[i + 1]), std::string::npos);
                ++i;
            } else {
                EXPECT_NE(label[i], '"');
            }
        }
    }
}

TEST(TextEscape, HexBytes) {
    EXPECT_EQ(HexBytes(""), "");
    EXPECT_EQ(HexBytes("\x1D\x49\x44"), "1D 49 44");
    EXPECT_EQ(HexBytes(std::string("\0\xFF", 2)), "00 FF");
}

}  // namespace
}  // namespace prninfo::cli
