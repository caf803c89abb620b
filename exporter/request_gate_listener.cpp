// SPDX-License-Identifier: Apache-2.0
#include "request_gate_listener.h"

#include "transport/socket_headers.h"

namespace prninfo::cli {

// Resolves the host and tries its addresses in order until one listens, then returns the port read
// back from the socket, which for port 0 is the one the system chose. The system's part is left to
// Unusable, ListenOn and BoundPort.
Result<int> GateListener::Listen(const std::string& host, int port) {
    if (const std::optional<std::string> why = Unusable()) return Failure{"cannot listen: " + *why};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return Failure{"cannot listen on " + where + ": no such address"};
    std::string error = "no address";
    // A candidate that gives no reason leaves `error` alone, so the last reason given is reported.
    for (addrinfo* candidate = found; candidate && !Listening(); candidate = candidate->ai_next)
        if (std::optional<std::string> failed = ListenOn(*candidate)) error = std::move(*failed);
    ::freeaddrinfo(found);
    if (!Listening()) return Failure{"cannot listen on " + where + ": " + error};
    return BoundPort();
}

// The port is stored in network byte order; a family other than AF_INET6 is read as IPv4.
int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

}  // namespace prninfo::cli
