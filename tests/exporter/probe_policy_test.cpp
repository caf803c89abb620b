// SPDX-License-Identifier: Apache-2.0
#include "exporter/probe_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "transport/uri.h"

namespace prninfo::cli {
namespace {

// Checks which probe targets a policy lets through and where a permitted one is connected. The
// first test runs a table of URIs through JudgeProbeTarget, which gets only the text and the
// policy, and compares the status and reason. The second builds its policy with Allowing and calls
// RouteProbeTarget, which also takes a name lookup and a deadline; the outcome is read from the
// route's verdict, unreachable text and connect_uri, the last reduced to a host by HostOf. Its
// calls share one NameLookup and need a localhost that resolves to 127.0.0.1.
TEST(ProbePolicy, OpensNetworkPrintersAndGuardsLocalFiles) {
    const ProbePolicy strict{false, {"usblp:/dev/usb/lp0", "sim:receipt58"}, {}};
    const ProbePolicy sims{true, {}, {}};
    struct Case {
        // Held by reference, so both policies have to be declared before the table and outlive it.
        const ProbePolicy& policy;
        std::string target;
        int status;
    } cases[] = {
        {strict, "tcp://10.1.2.3", 200},
        {strict, "tcp://printer.example:9100?wait=200&name=Till%203", 200},
        {strict, "tcp://[::1]:9100", 200},
        {strict, "usblp:/dev/usb/lp0", 200},  // configured by the operator
        {strict, "sim:receipt58", 200},
        {strict, "sim:receipt80", 403},
        {strict, "sim:/etc/profile.json", 403},
        {sims, "sim:/tmp/profile.json?fault=silent", 200},
        {strict, "usblp:/dev/usb/lp1", 403},
        {strict, "serial:/dev/ttyS0?baud=9600", 403},
        {sims, "serial:/dev/ttyS0", 403},
        {strict, "", 400},
        {strict, "tcp:10.1.2.3", 400},
        {strict, "tcp://", 400},
        {strict, "tcp://10.1.2.3:0", 400},
        {strict, "tcp://10.1.2.3?wait=soon", 400},
        {strict, "tcp://10.1.2.3?baud=9600", 400},
        {strict, "http://10.1.2.3", 400},
        {strict, "10.1.2.3", 400},
        {strict, "tcp://a\nb", 400},
        {strict, "tcp://" + std::string(2000, 'a'), 414},
    };
    // The last row is 6 + 2000 = 2006 characters long and has to be turned down for its length,
    // with 414, not for its host.
    for (const auto& c : cases) {
        auto verdict = JudgeProbeTarget(c.target, c.policy);
        EXPECT_EQ(verdict.status, c.status) << c.target;
        // A reason is present exactly when the target is refused.
        EXPECT_EQ(verdict.reason.empty(), c.status == 200) << c.target;
        // Matters for the row with a line break in its host: a reason that quotes the target must
        // still be one line.
        EXPECT_EQ(verdict.reason.find('\n'), std::string::npos) << c.target;
    }
}

ProbePolicy Allowing(std::vector<const char*> patterns) {
    ProbePolicy policy;
    policy.configured = {"tcp://configured.invalid:22"};
    for (const char* text : patterns) {
        Result<ProbeAllowPattern> pattern = ParseProbeAllow(text);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; a bad pattern fails the test and is left out.
        EXPECT_TRUE(pattern.Ok()) << pattern.Error();
        if (pattern) policy.allow.push_back(std::move(pattern).Value());
    }
    return policy;
}

// The host of a tcp: URI, brackets removed.
std::string HostOf(const std::string& uri) {
    const Result<transport::DeviceUri> parsed = transport::ParseUri(uri);
    return parsed ? parsed->target : "";
}

TEST(ProbePolicy, ANameIsLookedUpOnceAndTheAddressCheckedIsTheOneConnectedTo) {
    using namespace std::chrono_literals;
    NameLookup names;
    const ProbePolicy policy = Allowing({"127.0.0.0/8:6101", "localhost:7000", "[::1]:8000"});
    struct Case {
        std::string target;
        int status;
        const char* connects_to;  // the host of the URI connected to; "" when refused
    } cases[] = {
        {"tcp://127.0.0.1:9100", 200, "127.0.0.1"},  // the default, any host's 9100
        {"tcp://localhost:6101?name=Till&timeout=120000", 200, "127.0.0.1"},  // by its address
        {"tcp://localhost:7000", 200, "?"},  // by its name: whichever address comes first
        {"tcp://127.0.0.1:7000", 403, ""},   // the name pattern says nothing of the address
        {"tcp://[::1]:8000", 200, "::1"},
        {"tcp://[::1]:6101", 403, ""},
        {"tcp://127.0.0.1:22", 403, ""},
        {"tcp://configured.invalid:22", 200, "configured.invalid"},  // as the operator wrote it
    };
    for (const auto& c : cases) {
        const ProbeRoute route =
            RouteProbeTarget(c.target, policy, names, std::chrono::steady_clock::now() + 5s);
        EXPECT_EQ(route.verdict.status, c.status) << c.target << ": " << route.verdict.reason;
        // Holds for refused targets too: a refusal is told by the verdict alone and never looks
        // like a device that is down.
        EXPECT_TRUE(route.unreachable.empty()) << c.target << ": " << route.unreachable;
        if (c.status != 200) {
            EXPECT_THAT(route.verdict.reason, testing::HasSubstr("--probe-allow")) << c.target;
            continue;
        }
        const std::string host = HostOf(route.connect_uri);
        if (std::string(c.connects_to) == "?") {
            // Either loopback address will do, but it must be a literal one: a name left here
            // would be resolved again at connect time.
            EXPECT_TRUE(IpAddress::Parse(host)) << route.connect_uri;
        } else {
            EXPECT_EQ(host, c.connects_to) << route.connect_uri;
        }
    }
    // The target's other options go along, its connect no longer than the scrape leaves.
    const ProbeRoute bounded =
        RouteProbeTarget("tcp://localhost:6101?name=Till&timeout=120000", policy, names,
                         std::chrono::steady_clock::now() + 3s);
    // The ampersand requires name to follow another option in the rewritten URI.
    EXPECT_THAT(bounded.connect_uri, testing::HasSubstr("&name=Till"));
    // Only the absence of the old value is checked, since the time left of the 3 s varies from run
    // to run.
    EXPECT_THAT(bounded.connect_uri, testing::Not(testing::HasSubstr("timeout=120000")));
    // A name that does not resolve is a device that is down, not a refusal.
    const ProbeRoute nowhere = RouteProbeTarget("tcp://no-such-printer.invalid", policy, names,
                                                std::chrono::steady_clock::now() + 5s);
    // No port is given, so the default 9100 applies and the policy permits it whatever the
    // address.
    EXPECT_EQ(nowhere.verdict.status, 200);
    EXPECT_THAT(nowhere.unreachable, testing::HasSubstr("does not resolve"));
}

}  // namespace
}  // namespace prninfo::cli
