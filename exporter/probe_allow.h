// SPDX-License-Identifier: Apache-2.0
// Which hosts and ports /probe may connect to: by default port 9100 (the raw printing port) on
// any host; --probe-allow adds patterns of the form HOST:PORTS, where
//   HOST   is  *                          any host
//              printer7.example.com       that name (any letter case)
//              *.printers.example.com     any name ending so
//              10.42.0.0/16  10.42.0.7    an IPv4 network or address
//              [fd00::/8]  [2001:db8::7]  an IPv6 network or address, in brackets
//   PORTS  is  *  or  9100  or  9100-9102
// A name pattern matches the name in the target; a network matches the address the target
// resolves to, which is then the one connected to.
#ifndef PRNINFO_EXPORTER_PROBE_ALLOW_H
#define PRNINFO_EXPORTER_PROBE_ALLOW_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transport/result.h"

namespace prninfo::cli {

struct IpAddress {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{};  // 4 used for IPv4
    std::string text;                 // numeric, without brackets

    // A numeric address; an IPv4 one written as IPv6 (::ffff:a.b.c.d) is the IPv4 one.
    static std::optional<IpAddress> Parse(const std::string& text);
};

struct ProbeAllowPattern {
    enum class Host { kAny, kName, kNameSuffix, kNetwork };
    Host host = Host::kAny;
    std::string name;  // lower case; for kNameSuffix it starts with '.'
    IpAddress network;
    int prefix = 0;  // bits of the network
    uint16_t first_port = 0, last_port = 0;
    std::string text;  // as given

    // name: the target's host when it is a name, empty when it is an address.
    bool Allows(const std::string& name, const IpAddress& address, uint16_t port) const;
};

// Fails naming what is wrong and the form expected.
Result<ProbeAllowPattern> ParseProbeAllow(const std::string& text);

// Port 9100 on any host.
ProbeAllowPattern DefaultProbeAllow();

// "*:9100, 10.42.0.0/16:6101"
std::string DescribeProbeAllow(const std::vector<ProbeAllowPattern>& patterns);

}  // namespace prninfo::cli

#endif
