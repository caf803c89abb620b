// SPDX-License-Identifier: Apache-2.0
// Which targets /probe may poll, and where it connects for them. The target comes from whoever
// can reach the exporter, so only network printers are open to it by default: port 9100 on any
// host, plus what --probe-allow adds; a local path (serial:, usblp:) must be configured by the
// operator, and the simulator, which can read files, needs --allow-sim. A host name is resolved
// once and the address checked is the one connected to, so the name cannot point elsewhere
// between the check and the connect.
#ifndef PRNINFO_EXPORTER_PROBE_POLICY_H
#define PRNINFO_EXPORTER_PROBE_POLICY_H

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "name_lookup.h"
#include "probe_allow.h"

namespace prninfo::cli {

struct ProbePolicy {
    bool allow_sim = false;
    std::set<std::string> configured;  // URIs from --device and --config, allowed as they stand
    // Host and port patterns a tcp: target must match; DefaultProbeAllow() and --probe-allow's.
    std::vector<ProbeAllowPattern> allow = {DefaultProbeAllow()};
};

struct ProbeVerdict {
    int status = 200;    // 200, or the HTTP status that refuses the target
    std::string reason;  // one line, empty when allowed
};

// What can be said of the target without a name lookup: its form, its scheme.
ProbeVerdict JudgeProbeTarget(const std::string& target, const ProbePolicy& policy);

struct ProbeRoute {
    ProbeVerdict verdict;
    std::string connect_uri;  // what to open: the target, or a tcp: one with the address checked
    // Why the target cannot be reached (its name does not resolve): a device that is down.
    std::string unreachable;
};

// For a target JudgeProbeTarget allowed: resolves a tcp: target's host by the deadline, and
// picks the first address the patterns allow, with the connect bounded by the time left; 403
// when they allow none.
ProbeRoute RouteProbeTarget(const std::string& target, const ProbePolicy& policy, NameLookup& names,
                            std::chrono::steady_clock::time_point deadline);

}  // namespace prninfo::cli

#endif
