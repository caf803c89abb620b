// SPDX-License-Identifier: Apache-2.0
#include "exporter/tcp_target.h"

#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

using namespace std::chrono_literals;

// The time left is a ceiling on the timeout. A URI without one gets 2000 even with 60000 left,
// 120000 is cut to 3500, and 900 stays under 5000. With 0ms left the timeout becomes 1, not 0.
TEST(TcpTarget, TheConnectEndsByTheDeadlineAndTheOtherOptionsStay) {
    struct Case {
        std::string uri, host;
        std::chrono::milliseconds longest;
        std::string opened;
    } cases[] = {
        {"tcp://printer", "10.0.0.5", 60000ms, "tcp://10.0.0.5:9100?timeout=2000"},
        {"tcp://printer?timeout=120000", "10.0.0.5", 3500ms, "tcp://10.0.0.5:9100?timeout=3500"},
        {"tcp://printer:6101?timeout=900&name=Front%20till&wait=50", "2001:db8::7", 5000ms,
         "tcp://[2001:db8::7]:6101?timeout=900&name=Front%20till&wait=50"},
        {"tcp://[::1]:9100", "::1", 0ms, "tcp://[::1]:9100?timeout=1"},
        // Refused by the transport, which says so.
        {"tcp://printer?timeout=soon", "10.0.0.5", 3000ms,
         "tcp://10.0.0.5:9100?timeout=2000&timeout=soon"},
    };
    for (const auto& c : cases) {
        const Result<transport::DeviceUri> uri = transport::ParseUri(c.uri);
        ASSERT_TRUE(uri.Ok()) << c.uri << ": " << uri.Error();
        EXPECT_EQ(TcpUriTo(*uri, c.host, c.longest), c.opened) << c.uri;
    }
    // The deadline is this very moment, yet a URI that is not TCP comes back as it was.
    EXPECT_EQ(OpenedWithin("serial:/dev/ttyS0?baud=9600", std::chrono::steady_clock::now()),
              "serial:/dev/ttyS0?baud=9600");
    const std::string bounded =
        OpenedWithin("tcp://10.0.0.5?timeout=120000", std::chrono::steady_clock::now() + 4s);
    EXPECT_EQ(bounded.rfind("tcp://10.0.0.5:9100?timeout=", 0), 0u) << bounded;
    // The timeout is the only option here, so the first equals sign starts its number. A little of
    // the four seconds has passed when the rest is measured, so any value above 3000 and up to
    // 4000 will do.
    const int left = std::stoi(bounded.substr(bounded.find('=') + 1));
    EXPECT_LE(left, 4000);
    EXPECT_GT(left, 3000);
}

}  // namespace
}  // namespace prninfo::cli
