#include "exporter/listen_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace prninfo::cli {
namespace {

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
        auto address = ParseListenAddress(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        EXPECT_EQ(ParseListenAddress(FormatListenAddress(address.host, address.port)).host,
                  address.host);
    }
}

TEST(ListenAddress, RefusesNamingTheWrongPart) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"127.0.0.1", "no port"},         {"127.0.0.1:", "not a number"},
        {"127.0.0.1:x1", "not a number"}, {"127.0.0.1:65536", "above 65535"},
        {"::1:9877", "[HOST]:PORT"},      {"[::1]9877", "[HOST]:PORT"},
        {"host:-1", "not a number"},      {"host:123456", "not a number"},
    };
    for (const auto& c : cases) {
        try {
            ParseListenAddress(c.text);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.says)) << c.text;
        }
    }
}

}  // namespace
}  // namespace prninfo::cli
