// SPDX-License-Identifier: Apache-2.0
#include "probe_allow.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "transport/socket_headers.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#endif

namespace prninfo::cli {
namespace {

// Turns HOST:PORTS texts into patterns and tests targets against them. ParseProbeAllow splits host
// from ports, has ParsePorts fill the port range, then settles on any host, a network read by
// ParseNetwork, or a name. Its failures go through Refuse, which quotes the text and appends
// kForm. Allows later checks the port first, then a name or the address bits through InNetwork.
// Pattern names and target names both pass through NormalName, so they compare alike.
const char kForm[] =
    " (HOST:PORTS; HOST is *, a name, *.domain, an IPv4 address or network a.b.c.d/N, or an "
    "IPv6 one in brackets [x::/N]; PORTS is *, N or N-M)";

Failure Refuse(const std::string& text, const std::string& why) {
    return Failure{"--probe-allow '" + text + "': " + why + kForm};
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which bytes from 0x80 up become where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A name as DNS compares it: any letter case, the root's dot left out.
std::string NormalName(const std::string& name) {
    std::string lower = Lower(name);
    if (!lower.empty() && lower.back() == '.') lower.pop_back();
    return lower;
}

// Expects the output of NormalName, so a root dot is already gone and does not count towards the
// 253 characters DNS allows.
bool IsName(const std::string& name) {
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-')
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_')) return false;
    return name.find("..") == std::string::npos;
}

std::optional<uint16_t> Port(const std::string& text) {
    // Five digits at most keep stoi from overflowing: the largest text that gets through is 99999,
    // which the range check below then refuses. The empty test matters too, since all_of is true
    // for an empty text and stoi would throw on it.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const int port = std::stoi(text);
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<uint16_t>(port);
}

Result<void> ParsePorts(const std::string& text, const std::string& ports,
                        ProbeAllowPattern& pattern) {
    if (ports == "*") {
        pattern.first_port = 1;
        pattern.last_port = 65535;
        return {};
    }
    const size_t dash = ports.find('-');
    // Without a dash substr takes the whole text, so 9100 becomes the range 9100 to 9100. With
    // one, 9100- leaves an empty second half, which Port refuses.
    const auto first = Port(ports.substr(0, dash));
    const auto last = dash == std::string::npos ? first : Port(ports.substr(dash + 1));
    if (!first || !last) return Refuse(text, "'" + ports + "' is not a port from 1 to 65535");
    if (*first > *last) return Refuse(text, "the range " + ports + " runs backwards");
    pattern.first_port = *first;
    pattern.last_port = *last;
    return {};
}

Result<void> ParseNetwork(const std::string& text, const std::string& host, bool bracketed,
                          ProbeAllowPattern& pattern) {
    const size_t slash = host.find('/');
    const auto address = IpAddress::Parse(host.substr(0, slash));
    if (!address || address->v6 != bracketed)
        return Refuse(text, bracketed ? "'" + host + "' is not an IPv6 address or network"
                                      : "'" + host + "' is not a name, an IPv4 address or network");
    const int bits = address->v6 ? 128 : 32;
    int prefix = bits;
    if (slash != std::string::npos) {
        const std::string length = host.substr(slash + 1);
        // As in Port, the length limit comes before stoi so that it cannot throw. A prefix of 0 is
        // accepted and matches every address of that family.
        if (length.empty() || length.size() > 3 ||
            !std::all_of(length.begin(), length.end(),
                         [](unsigned char c) { return std::isdigit(c); }) ||
            std::stoi(length) > bits)
            return Refuse(
                text, "'/" + length + "' is not a prefix length from 0 to " + std::to_string(bits));
        prefix = std::stoi(length);
    }
    pattern.host = ProbeAllowPattern::Host::kNetwork;
    pattern.network = *address;
    pattern.prefix = prefix;
    return {};
}

bool InNetwork(const IpAddress& network, int prefix, const IpAddress& address) {
    if (network.v6 != address.v6) return false;
    for (int bit = 0; bit < prefix; ++bit) {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
        if ((network.bytes[bit / 8] & mask) != (address.bytes[bit / 8] & mask)) return false;
    }
    return true;
}

}  // namespace

// Takes numeric forms only and looks nothing up, so nullopt also serves callers as the sign that a
// host is a name.
std::optional<IpAddress> IpAddress::Parse(const std::string& text) {
    IpAddress address;
    in_addr v4{};
    in6_addr v6{};
    if (text.find(':') == std::string::npos) {
        if (inet_pton(AF_INET, text.c_str(), &v4) != 1) return std::nullopt;
        std::memcpy(address.bytes.data(), &v4, 4);
    } else {
        if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
        static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v6);
        // A mapped address is stored as its last four bytes with v6 left false; otherwise
        // InNetwork would find the families different and no IPv4 pattern could match it.
        if (std::memcmp(bytes, kMapped, 12) == 0) {
            std::memcpy(address.bytes.data(), bytes + 12, 4);
        } else {
            address.v6 = true;
            std::memcpy(address.bytes.data(), bytes, 16);
        }
    }
    char shown[INET6_ADDRSTRLEN] = {};
    // Writing the text back from the bytes gives one spelling per address: 2001:DB8:0::7 becomes
    // 2001:db8::7.
    inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), shown, sizeof shown);
    address.text = shown;
    return address;
}

bool ProbeAllowPattern::Allows(const std::string& target_name, const IpAddress& address,
                               uint16_t port) const {
    if (port < first_port || port > last_port) return false;
    const std::string normal = NormalName(target_name);
    switch (host) {
        case Host::kAny:
            return true;
        case Host::kName:
            return !normal.empty() && normal == name;
        case Host::kNameSuffix:
            // The pattern's name starts with a dot and the target must be longer, so
            // .printers.example.com matches a.printers.example.com but neither
            // printers.example.com nor xprinters.example.com.
            return normal.size() > name.size() &&
                   normal.compare(normal.size() - name.size(), name.size(), name) == 0;
        case Host::kNetwork:
            return InNetwork(network, prefix, address);
    }
    return false;
}

Result<ProbeAllowPattern> ParseProbeAllow(const std::string& text) {
    ProbeAllowPattern pattern;
    pattern.text = text;
    std::string host, ports;
    bool bracketed = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        // The size test has to come before text[close + 1] is read. For [fd00::/8]:9100 the host
        // becomes fd00::/8 and the ports 9100.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return Refuse(text, "an IPv6 host is written [ADDRESS]:PORTS or [NETWORK/N]:PORTS");
        host = text.substr(1, close - 1);
        ports = text.substr(close + 2);
        bracketed = true;
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) return Refuse(text, "no ports");
        host = text.substr(0, colon);
        ports = text.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return Refuse(text, "an IPv6 host is written in brackets");
    }
    if (host.empty()) return Refuse(text, "no host");
    Result<void> parsed = ParsePorts(text, ports, pattern);
    if (!parsed) return parsed.TakeFailure();
    // The pattern's host is already kAny by default, so only the ports had to be filled in. A star
    // inside brackets goes on to ParseNetwork, which refuses it.
    if (host == "*" && !bracketed) return pattern;
    // A host of digits and dots alone is held to be an address, so an incomplete one such as
    // 10.42.0 is refused instead of becoming a name pattern.
    const bool numeric = bracketed || host.find('/') != std::string::npos ||
                         std::all_of(host.begin(), host.end(),
                                     [](unsigned char c) { return std::isdigit(c) || c == '.'; });
    if (numeric) {
        Result<void> network = ParseNetwork(text, host, bracketed, pattern);
        if (!network) return network.TakeFailure();
        return pattern;
    }
    const bool suffix = host.compare(0, 2, "*.") == 0;
    const std::string name = NormalName(suffix ? host.substr(2) : host);
    if (!IsName(name)) return Refuse(text, "'" + host + "' is not a host name");
    pattern.host = suffix ? ProbeAllowPattern::Host::kNameSuffix : ProbeAllowPattern::Host::kName;
    // The dot put in front is what makes the suffix comparison in Allows stop at a label boundary.
    pattern.name = suffix ? "." + name : name;
    return pattern;
}

ProbeAllowPattern DefaultProbeAllow() {
    ProbeAllowPattern pattern;
    pattern.first_port = pattern.last_port = 9100;
    pattern.text = "*:9100";
    return pattern;
}

std::string DescribeProbeAllow(const std::vector<ProbeAllowPattern>& patterns) {
    std::string described;
    for (const auto& pattern : patterns)
        described += (described.empty() ? "" : ", ") + pattern.text;
    return described;
}

}  // namespace prninfo::cli
