// SPDX-License-Identifier: Apache-2.0
// A TCP connection to a printer's raw port, the first address of the host that accepts within
// the time.
#ifndef PRNINFO_TRANSPORT_TCP_CONNECT_H
#define PRNINFO_TRANSPORT_TCP_CONNECT_H

#include <cstdint>
#include <memory>
#include <string>

#include "link.h"

namespace prninfo::transport {

// Throws std::runtime_error saying why no address accepted.
std::unique_ptr<Link> ConnectTcp(const std::string& host, uint16_t port, Clock::time_point until);

}  // namespace prninfo::transport

#endif
