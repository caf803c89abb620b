// Which targets /probe may poll. The target comes from whoever can reach the exporter, so only
// network printers are open to it by default: a local path (serial:, usblp:) must be configured
// by the operator, and the simulator, which can read files, needs --allow-sim.
#ifndef PRNINFO_EXPORTER_PROBE_POLICY_H
#define PRNINFO_EXPORTER_PROBE_POLICY_H

#include <set>
#include <string>

namespace prninfo::cli {

struct ProbePolicy {
    bool allow_sim = false;
    std::set<std::string> configured;  // URIs from --device and --config, allowed as they stand
};

struct ProbeVerdict {
    int status = 200;    // 200, or the HTTP status that refuses the target
    std::string reason;  // one line, empty when allowed
};

ProbeVerdict JudgeProbeTarget(const std::string& target, const ProbePolicy& policy);

}  // namespace prninfo::cli

#endif
