// SPDX-License-Identifier: Apache-2.0
#include "exporter/listen_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

// Holds parsing of a listen address to two tables: accepted text must give the expected host and
// port, refused text an error that says which part is wrong. Accepted results also go out through
// FormatListenAddress and back, so parser and formatter must agree on one syntax.
TEST(ListenAddress, AcceptsTheUsualForms) {
    struct Case {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:9877", "127.0.0.1", 9877},
        {":9877", "0.0.0.0", 9877},
        {"[::1]:0", "::1", 0},
        {"localhost:65535", "localhost", 65535},
    };
    for (const auto& c : cases) {
        const Result<ListenAddress> parsed = ParseListenAddress(c.text);
        ASSERT_TRUE(parsed.Ok()) << c.text << ": " << parsed.Error();
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
        // "[::1]:0" parses to the host "::1" without its brackets, so the formatter must put them
        // back: the bare form "::1:9877" is refused in the next test.
        const Result<ListenAddress> again =
            ParseListenAddress(FormatListenAddress(parsed->host, parsed->port));
        ASSERT_TRUE(again.Ok()) << again.Error();
        EXPECT_EQ(again->host, parsed->host);
    }
}

TEST(ListenAddress, RefusesNamingTheWrongPart) {
    struct Case {
        const char* text;
        // Part of the message. Five digits too large get "above 65535", but six, as in 123456,
        // count as "not a number".
        const char* says;
    } cases[] = {
        {"127.0.0.1", "no port"},         {"127.0.0.1:", "not a number"},
        {"127.0.0.1:x1", "not a number"}, {"127.0.0.1:65536", "above 65535"},
        {"::1:9877", "[HOST]:PORT"},      {"[::1]9877", "[HOST]:PORT"},
        {"host:-1", "not a number"},      {"host:123456", "not a number"},
    };
    for (const auto& c : cases) {
        const Result<ListenAddress> parsed = ParseListenAddress(c.text);
        EXPECT_FALSE(parsed.Ok()) << c.text << " accepted";
        EXPECT_THAT(parsed.Error(), testing::HasSubstr(c.says)) << c.text;
    }
}

}  // namespace
}  // namespace prninfo::cli
