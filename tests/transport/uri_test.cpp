// SPDX-License-Identifier: Apache-2.0
// Device URIs: what each good one means, and a message naming the wrong part for each bad one,
// with nothing left open.
#include "uri.h"

#include <gtest/gtest.h>

#include "descriptor_count.h"
#include "open_port.h"

using prninfo::transport::DeviceUri;
using prninfo::transport::OpenPort;
using prninfo::transport::ParseUri;

namespace {

// Text fields are compared exactly with what ParseUri returns, so each row gives the parts as they
// stand after splitting and decoding.
struct GoodUri {
    const char* uri;
    const char* scheme;
    const char* target;
    // Compared for tcp rows only; the 0 in the other rows is filler.
    uint16_t port;
    // Listed in the order the URI gives them, because the test compares by position. Values are
    // the decoded ones: name=Front%20Counter is expected as "Front Counter".
    std::vector<std::pair<std::string, std::string>> options;
};

TEST(Uri, GoodUrisSplitIntoSchemeTargetAndOptions) {
    // A tcp URI without a port gives 9100, an IPv6 host loses its brackets, and a lone "/" after
    // the port is accepted. For sim: everything after the colon is the target, so
    // "?answer=5&jitter=2" stays in it and the options list is empty.
    const GoodUri cases[] = {
        {"tcp://printer", "tcp", "printer", 9100, {}},
        {"tcp://10.0.0.5:9101", "tcp", "10.0.0.5", 9101, {}},
        {"tcp://[::1]:4000/", "tcp", "::1", 4000, {}},
        {"tcp://[fe80::1]", "tcp", "fe80::1", 9100, {}},
        {"tcp://h?wait=5&name=Front%20Counter",
         "tcp",
         "h",
         9100,
         {{"wait", "5"}, {"name", "Front Counter"}}},
        {"serial:/dev/ttyUSB0?baud=115200&parity=even",
         "serial",
         "/dev/ttyUSB0",
         0,
         {{"baud", "115200"}, {"parity", "even"}}},
        {"serial:COM3", "serial", "COM3", 0, {}},
        {"usblp:/dev/usb/lp0", "usblp", "/dev/usb/lp0", 0, {}},
        {"sim:", "sim", "", 0, {}},
        {"sim:slip-micr?answer=5&jitter=2", "sim", "slip-micr?answer=5&jitter=2", 0, {}},
    };
    for (const GoodUri& expected : cases) {
        SCOPED_TRACE(expected.uri);
        const prninfo::Result<DeviceUri> parsed = ParseUri(expected.uri);
        // Fatal, because *parsed has no value to look at after a failure; it also ends the test,
        // so later rows do not run.
        ASSERT_TRUE(parsed.Ok()) << parsed.Error();
        const DeviceUri& uri = *parsed;
        EXPECT_EQ(uri.scheme, expected.scheme);
        EXPECT_EQ(uri.target, expected.target);
        if (uri.scheme == "tcp") {
            EXPECT_EQ(uri.tcpPort, expected.port);
        }
        // Fatal too: the loop runs to the parsed size and indexes the expected list with it, so a
        // longer parsed list would read past the end.
        ASSERT_EQ(uri.options.size(), expected.options.size());
        for (size_t i = 0; i < uri.options.size(); ++i) {
            EXPECT_EQ(uri.options[i].key, expected.options[i].first);
            EXPECT_EQ(uri.options[i].value, expected.options[i].second);
        }
    }
}

// uri is a std::string because one row is built at run time, from a prefix and 260 letters.
struct BadUri {
    std::string uri;
    const char* message;  // part of the message
};

TEST(Uri, BadUrisAreRefusedByTheirWrongPartLeavingNothingOpen) {
    // Number rows sit just outside their limits: ports 0 and 65536 around 1 to 65535, wait 60001
    // over 60000, a name of 260 bytes over 259.
    const BadUri cases[] = {
        {"", "empty URI"},
        {"printer", "no scheme"},
        {"ftp://printer", "unknown scheme \"ftp\""},
        {"tcp:printer", "tcp needs \"//\""},
        {"tcp://", "missing host"},
        {"tcp://:9100", "missing host"},
        {"tcp://h:0", "port \"0\" is not a number from 1 to 65535"},
        {"tcp://h:65536", "port \"65536\""},
        {"tcp://h:91x", "port \"91x\""},
        {"tcp://h:", "port \"\""},
        {"tcp://::1", "an IPv6 address goes in brackets"},
        {"tcp://[::1", "closing ']'"},
        {"tcp://[::1]x", "unexpected \"x\" after the IPv6 address"},
        {"tcp://h/queue", "unexpected path \"/queue\""},
        {"tcp://h?wait=abc", "bad value \"abc\" for wait= (a whole number from 0 to 60000)"},
        {"tcp://h?wait=60001", "bad value \"60001\" for wait="},
        {"tcp://h?wait=-1", "bad value \"-1\" for wait="},
        {"tcp://h?timeout=0", "bad value \"0\" for timeout="},
        {"tcp://h?gap=1001", "bad value \"1001\" for gap="},
        {"tcp://h?bogus=1", "unknown option \"bogus\" (tcp takes wait, gap, timeout, name)"},
        {"tcp://h?wait", "option \"wait\" has no value"},
        {"tcp://h?=5", "option \"=5\" has no name"},
        {"tcp://h?wait=1&&gap=1", "empty option"},
        {"tcp://h?wait=1&", "empty option"},
        {"tcp://h?wait=1&wait=2", "option \"wait\" given twice"},
        {"tcp://h?name=%zz", "bad %-escape in option value"},
        {"tcp://h?name=%4", "bad %-escape"},
        {"tcp://h?name=a%00b", "%00 in option value"},
        {"tcp://h?name=" + std::string(260, 'n'), "at most 259 bytes"},
        {"tcp://no-such-host.invalid", "host \"no-such-host.invalid\" does not resolve"},
        {"serial:", "missing device path (serial:PATH)"},
        {"serial:/dev/x?baud=9601", "bad value \"9601\" for baud= (one of 300 600 1200"},
        {"serial:/dev/x?parity=mark", "for parity= (one of none even odd)"},
        {"serial:/dev/x?data=9", "for data= (one of 7 8)"},
        {"serial:/dev/x?stop=3", "for stop= (one of 1 2)"},
        {"serial:/dev/x?flow=dtr", "for flow= (one of none rtscts dsrdtr xonxoff)"},
        {"serial:/dev/x?speed=9600",
         "unknown option \"speed\" (serial takes baud, parity, data, stop, flow, wait, gap, "
         "timeout, name)"},
        {"usblp:", "missing device path (usblp:PATH)"},
    };
    // Taken once, before the first row, so a descriptor left open by one row fails that row and
    // those after it.
    const int before = OpenDescriptors();
    for (const BadUri& bad : cases) {
        SCOPED_TRACE(bad.uri);
        // OpenPort rather than ParseUri, since a host that does not resolve is found only when
        // opening.
        prninfo::transport::OpenResult opened = OpenPort(bad.uri);
        EXPECT_FALSE(opened.Ok());
        EXPECT_NE(opened.Error().find(bad.message), std::string::npos) << opened.Error();
        // rfind with position 0 can match only at the start, so the message has to begin with the
        // whole URI and ": ". The empty URI has nothing to name and skips this check.
        if (!bad.uri.empty()) {
            EXPECT_EQ(opened.Error().rfind(bad.uri + ": ", 0), 0u) << opened.Error();
        }
        // Counted while the refused result is still alive, so it may not hold anything open
        // either.
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

}  // namespace
