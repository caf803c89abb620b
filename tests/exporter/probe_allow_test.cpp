// SPDX-License-Identifier: Apache-2.0
#include "exporter/probe_allow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

using testing::HasSubstr;

// Checks the patterns of --probe-allow: ParseProbeAllow reads HOST:PORTS, and the result's Allows
// decides on a target by its name, address and port. One test walks the edges of what a pattern
// matches, the other the messages for patterns it refuses. Address supplies the parsed address;
// text it cannot parse fails the test but still yields a default address, so the remaining cases
// run.
IpAddress Address(const char* text) {
    auto address = IpAddress::Parse(text);
    EXPECT_TRUE(address) << text;
    return address.value_or(IpAddress{});
}

TEST(ProbeAllow, EachPatternAllowsItsHostsAndPortsAndNoOthers) {
    struct Case {
        const char* pattern;
        const char* name;  // the target's host when it is a name
        const char* address;
        uint16_t port;
        bool allowed;
    } cases[] = {
        {"*:9100", "", "192.0.2.7", 9100, true},
        {"*:9100", "printer.example", "192.0.2.7", 9101, false},
        {"*:*", "", "2001:db8::1", 1, true},
        {"*:9100-9102", "", "192.0.2.7", 9102, true},
        {"*:9100-9102", "", "192.0.2.7", 9103, false},
        {"10.42.0.0/16:6101", "", "10.42.200.9", 6101, true},
        {"10.42.0.0/16:6101", "", "10.43.0.1", 6101, false},
        {"10.42.0.0/16:6101", "till.example", "10.42.0.1", 6101, true},  // by its address
        {"10.42.0.7:6101", "", "10.42.0.7", 6101, true},
        {"10.42.0.7:6101", "", "10.42.0.8", 6101, false},
        {"0.0.0.0/0:6101", "", "203.0.113.1", 6101, true},
        {"0.0.0.0/0:6101", "", "2001:db8::1", 6101, false},         // IPv4 only
        {"10.42.0.0/16:6101", "", "::ffff:10.42.1.1", 6101, true},  // IPv4 written as IPv6
        {"[fd00::/8]:*", "", "fd12:3456::1", 80, true},
        {"[fd00::/8]:*", "", "fe80::1", 80, false},
        {"[2001:db8::7]:9100", "", "2001:db8::7", 9100, true},
        {"[2001:db8::7]:9100", "", "2001:db8::8", 9100, false},
        {"printer7.example.com:*", "PRINTER7.Example.com.", "192.0.2.7", 22, true},
        {"printer7.example.com:*", "printer8.example.com", "192.0.2.7", 22, false},
        // A name pattern says nothing of an address written as such.
        {"printer7.example.com:*", "", "192.0.2.7", 22, false},
        {"*.printers.example.com:6101", "till-3.store-42.printers.example.com", "10.0.0.1", 6101,
         true},
        {"*.printers.example.com:6101", "printers.example.com", "10.0.0.1", 6101, false},
        {"*.printers.example.com:6101", "evilprinters.example.com", "10.0.0.1", 6101, false},
        {"*.printers.example.com:6101", "x.printers.example.com.evil.net", "10.0.0.1", 6101, false},
    };
    for (const auto& c : cases) {
        const Result<ProbeAllowPattern> pattern = ParseProbeAllow(c.pattern);
        // Stops the test at a pattern that does not parse, because the next line reads through the
        // result.
        ASSERT_TRUE(pattern.Ok()) << c.pattern << ": " << pattern.Error();
        EXPECT_EQ(pattern->Allows(c.name, Address(c.address), c.port), c.allowed)
            << c.pattern << " " << c.name << " " << c.address << ":" << c.port;
    }
}

TEST(ProbeAllow, RefusesWhatItCannotReadNamingTheWrongPart) {
    struct Case {
        const char* pattern;
        // The specific reason expected. Port 0 is refused here, unlike in a listen address, and
        // the longest prefix depends on the family: 32 for IPv4, 128 for IPv6.
        const char* says;
    } cases[] = {
        {"10.42.0.0/16", "no ports"},
        {"printer", "no ports"},
        {":9100", "no host"},
        {"*:0", "'0' is not a port from 1 to 65535"},
        {"*:65536", "not a port"},
        {"*:9102-9100", "runs backwards"},
        {"*:http", "not a port"},
        {"10.42.0.0/33:9100", "'/33' is not a prefix length from 0 to 32"},
        {"[fd00::/129]:9100", "from 0 to 128"},
        {"10.42.0.256:9100", "not a name, an IPv4 address or network"},
        {"fd00::/8:9100", "an IPv6 host is written in brackets"},
        {"[fd00::/8]9100", "[ADDRESS]:PORTS"},
        {"[10.0.0.1]:9100", "not an IPv6 address"},
        {"print er:9100", "not a host name"},
        {"*.:9100", "not a host name"},
        {"a..b:9100", "not a host name"},
    };
    for (const auto& c : cases) {
        const Result<ProbeAllowPattern> pattern = ParseProbeAllow(c.pattern);
        ASSERT_FALSE(pattern.Ok()) << c.pattern;
        EXPECT_THAT(pattern.Error(), HasSubstr(c.says)) << c.pattern;
        // Besides its reason, each message must quote the whole pattern with its option and show
        // the expected form, so that a user can tell which argument to correct and how.
        EXPECT_THAT(pattern.Error(), HasSubstr(std::string("--probe-allow '") + c.pattern + "'"));
        EXPECT_THAT(pattern.Error(), HasSubstr("HOST:PORTS"));
    }
}

}  // namespace
}  // namespace prninfo::cli
