// SPDX-License-Identifier: Apache-2.0
// HOST:PORT as network addresses are written: a name or an IPv4 address as it is, an IPv6
// address in brackets ([::1]:9100), the port after a ':'. Only split here: what a host
// or a port may be, and how a fault is worded, is each user's own.
#ifndef PRNINFO_TRANSPORT_HOST_PORT_H
#define PRNINFO_TRANSPORT_HOST_PORT_H

#include <optional>
#include <string>

namespace prninfo::transport {

struct HostPort {
    enum class Form {
        kPlain,         // HOST[:PORT]
        kBracketed,     // [HOST][:PORT]
        kUnclosed,      // "[" without its "]"
        kAfterBracket,  // "]" followed by something other than ":PORT"
        kBareIpv6,      // two ':' or more without brackets
    };
    Form form = Form::kPlain;
    std::string host;                 // brackets removed
    std::optional<std::string> port;  // the text after the ':', when there is one
    std::string after_bracket;        // kAfterBracket: what follows the "]"
};

HostPort SplitHostPort(const std::string& text);

}  // namespace prninfo::transport

#endif
