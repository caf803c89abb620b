// SPDX-License-Identifier: Apache-2.0
#include "probe_policy.h"

#include <algorithm>

#include "tcp_target.h"
#include "transport/link_options.h"
#include "transport/uri.h"

namespace prninfo::cli {
namespace {

// Decides whether a requested target may be polled and what to open for it. JudgeProbeTarget looks
// at form and scheme without using the network. RouteProbeTarget comes second, for targets that
// passed: it resolves a tcp host, tests the addresses against the patterns and builds the URI to
// connect to. Refusals travel as a ProbeVerdict with an HTTP status, whereas a failed lookup fills
// unreachable and leaves the status at 200.
constexpr size_t kMaxTargetLength = 1024;

bool HasControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Compared as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char
        // and count as below 0x20.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

ProbeVerdict Refuse(int status, std::string reason) {
    return {status, std::move(reason)};
}

// The whole URI as the tcp transport would take it, options included, without connecting: a
// mistake in it is the requester's (400), not a printer that is down.
void CheckTcpUri(const transport::DeviceUri& uri) {
    transport::OptionReader reader(uri);
    transport::ReadLinkOptions(reader, transport::Milliseconds(2));
    reader.RefuseUnknown();
}

}  // namespace

ProbeVerdict JudgeProbeTarget(const std::string& target, const ProbePolicy& policy) {
    if (target.empty()) return Refuse(400, "missing target: use /probe?target=URI");
    if (target.size() > kMaxTargetLength)
        return Refuse(414, "target longer than " + std::to_string(kMaxTargetLength) + " bytes");
    if (HasControlBytes(target)) return Refuse(400, "target holds control characters");
    // The match is on the exact string and comes before the scheme rules, so a configured serial:
    // target passes, while another spelling of it is judged like any stranger's.
    if (policy.configured.count(target)) return {};
    const Result<transport::DeviceUri> parsed = transport::ParseUri(target);
    if (!parsed) return Refuse(400, "bad target: " + parsed.Error());
    const transport::DeviceUri& uri = *parsed;
    try {
        // The transport's option reader throws what it refuses.
        if (uri.scheme == "tcp") CheckTcpUri(uri);
    } catch (const transport::UriError& e) {
        return Refuse(400, std::string("bad target: ") + e.what());
    }
    if (uri.scheme == "tcp") return {};
    if (uri.scheme == "sim") {
        if (policy.allow_sim) return {};
        return Refuse(403, "sim: targets are refused unless the exporter runs with --allow-sim");
    }
    return Refuse(403, uri.scheme +
                           ": targets name a local device file; list them with --device or "
                           "--config to serve them");
}

ProbeRoute RouteProbeTarget(const std::string& target, const ProbePolicy& policy, NameLookup& names,
                            std::chrono::steady_clock::time_point deadline) {
    ProbeRoute route;
    route.connect_uri = target;
    if (policy.configured.count(target)) return route;
    const Result<transport::DeviceUri> parsed = transport::ParseUri(target);
    // Other schemes, and even a target that does not parse, leave here with a 200 verdict:
    // refusing them is JudgeProbeTarget's work, which must have run before.
    if (!parsed || parsed->scheme != "tcp") return route;
    const transport::DeviceUri& uri = *parsed;
    const bool numeric = IpAddress::Parse(uri.target).has_value();
    // Empty for a numeric target, so that name patterns cannot match it and only any-host and
    // network patterns can.
    const std::string name = numeric ? std::string() : uri.target;
    // A port no pattern allows on any host is refused before anything is looked up.
    const bool port_allowed =
        std::any_of(policy.allow.begin(), policy.allow.end(), [&](const ProbeAllowPattern& p) {
            return uri.tcpPort >= p.first_port && uri.tcpPort <= p.last_port;
        });
    const std::string refused = "tcp://" + uri.target + ":" + std::to_string(uri.tcpPort) +
                                " is not among the targets /probe may poll (" +
                                DescribeProbeAllow(policy.allow) + "; see --probe-allow)";
    if (!port_allowed) {
        route.verdict = Refuse(403, refused);
        return route;
    }
    Result<std::vector<IpAddress>> addresses = names.Resolve(uri.target, deadline);
    if (!addresses) {
        route.unreachable = addresses.Error();
        return route;
    }
    for (const IpAddress& address : *addresses) {
        for (const ProbeAllowPattern& pattern : policy.allow) {
            if (!pattern.Allows(name, address, uri.tcpPort)) continue;
            // Measured only now, because the lookup has used up part of the time before the
            // deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            route.connect_uri = TcpUriTo(uri, address.text, left);
            return route;
        }
    }
    // For a name the first resolved address is added, as the name alone would not show why no
    // network pattern matched.
    route.verdict =
        Refuse(403, numeric ? refused : refused + "; it resolves to " + (*addresses)[0].text);
    return route;
}

}  // namespace prninfo::cli
