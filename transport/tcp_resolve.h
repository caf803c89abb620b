// SPDX-License-Identifier: Apache-2.0
// Host names to socket addresses, IPv4 and IPv6, within a bounded time: the system resolver
// cannot be told to give up, so it runs on a thread of its own that is left to finish alone. A
// numeric address is read at once, without one.
#ifndef PRNINFO_TRANSPORT_TCP_RESOLVE_H
#define PRNINFO_TRANSPORT_TCP_RESOLVE_H

#include <cstdint>
#include <string>
#include <vector>

#include "link.h"
#include "link_options.h"
#include "result.h"
#include "socket_headers.h"

namespace prninfo::transport {

struct ResolvedAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
    std::string text;  // numeric form, for messages
};

// Every address of the host, or why it gave none.
Result<std::vector<ResolvedAddress>> ResolveHost(const std::string& host, uint16_t port,
                                                 Clock::time_point until);

}  // namespace prninfo::transport

#endif
