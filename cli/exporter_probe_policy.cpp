/*
 * Decides whether a requested probe target may be polled. A default verdict lets it through, while
 * a refusal carries an HTTP status and its reason. Checks on the text itself come first, then the
 * configured targets, then the scheme.
 */
#include "exporter_probe_policy.h"

#include <algorithm>

namespace prninfo::cli {
namespace {

constexpr size_t kMaxTargetLength = 1024;

bool HasControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20
        // without this cast.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

ProbeVerdict Refuse(int status, std::string reason) {
    return {status, std::move(reason)};
}

}  // namespace

ProbeVerdict JudgeProbeTarget(const std::string& target, const ProbePolicy& policy) {
    if (target.empty()) return Refuse(400, "missing target: use /probe?target=URI");
    if (target.size() > kMaxTargetLength)
        return Refuse(414, "target longer than " + std::to_string(kMaxTargetLength) + " bytes");
    if (HasControlBytes(target)) return Refuse(400, "target holds control characters");
    // A configured target passes whatever its scheme, so this must come before the serial and
    // usblp refusal.
    if (policy.configured.count(target)) return {};
    const auto colon = target.find(':');
    const std::string scheme = colon == std::string::npos ? "" : target.substr(0, colon);
    if (scheme == "tcp") {
        // "tcp:host" has the scheme but not the slashes, so it ends here.
        if (target.compare(0, 6, "tcp://") != 0)
            return Refuse(400, "bad target: a network printer is tcp://HOST[:PORT]");
        return {};
    }
    if (scheme == "sim") {
        if (policy.allow_sim) return {};
        return Refuse(403, "sim: targets are refused unless the exporter runs with --allow-sim");
    }
    if (scheme == "serial" || scheme == "usblp")
        return Refuse(403, scheme +
                               ": targets name a local device file; list them with --device or "
                               "--config to serve them");
    return Refuse(400, "bad target: unknown scheme; use tcp://HOST[:PORT]");
}

}  // namespace prninfo::cli
