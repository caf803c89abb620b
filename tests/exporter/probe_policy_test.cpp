#include "exporter/probe_policy.h"

#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

TEST(ProbePolicy, OpensNetworkPrintersAndGuardsLocalFiles) {
    const ProbePolicy strict{false, {"usblp:/dev/usb/lp0", "sim:receipt58"}};
    const ProbePolicy sims{true, {}};
    struct Case {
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
    for (const auto& c : cases) {
        auto verdict = JudgeProbeTarget(c.target, c.policy);
        EXPECT_EQ(verdict.status, c.status) << c.target;
        EXPECT_EQ(verdict.reason.empty(), c.status == 200) << c.target;
        EXPECT_EQ(verdict.reason.find('\n'), std::string::npos) << c.target;
    }
}

}  // namespace
}  // namespace prninfo::cli
