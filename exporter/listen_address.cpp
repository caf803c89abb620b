// SPDX-License-Identifier: Apache-2.0
#include "listen_address.h"

#include "transport/host_port.h"

namespace prninfo::cli {
namespace {

Failure Refuse(const std::string& text, const std::string& why) {
    return Failure{"listen address '" + text + "': " + why};
}

// The whole address is passed along for the message alone.
Result<int> ParsePort(const std::string& text, const std::string& whole) {
    // Five digits at most keep stoi from overflowing, and digits alone rule out signs and spaces.
    // "70000" passes here and fails the range check below; "00080" is read as 80.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return Refuse(whole, "port '" + text + "' is not a number from 0 to 65535");
    const int port = std::stoi(text);
    if (port > 65535) return Refuse(whole, "port " + text + " is above 65535");
    return port;
}

}  // namespace

Result<ListenAddress> ParseListenAddress(const std::string& text) {
    const transport::HostPort split = transport::SplitHostPort(text);
    using Form = transport::HostPort::Form;
    // "[::1]" gets the IPv6 message, which shows the full form, not the plain one about a missing
    // port.
    const bool bracketed_without_port = split.form == Form::kBracketed && !split.port;
    if ((split.form != Form::kPlain && split.form != Form::kBracketed) || bracketed_without_port)
        return Refuse(text, "an IPv6 host is written [HOST]:PORT");
    if (!split.port) return Refuse(text, "no port; write HOST:PORT or :PORT");
    const Result<int> port = ParsePort(*split.port, text);
    if (!port) return Failure{port.Error()};
    ListenAddress address;
    address.host = split.host.empty() ? "0.0.0.0" : split.host;
    address.port = *port;
    return address;
}

std::string FormatListenAddress(const std::string& host, int port) {
    // A colon cannot occur in a host name or an IPv4 address, so it marks IPv6: "::1" with 8080
    // becomes "[::1]:8080".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace prninfo::cli
