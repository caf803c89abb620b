// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "link_port.h"
#include "port_openers.h"
#include "tcp_connect.h"

namespace prninfo::transport {

// Opens a raw TCP link as a Port. Options are read and unknown ones refused before connecting, and
// the connect ends at the options' timeout or the caller's deadline, whichever is earlier.
std::unique_ptr<Port> OpenTcpPort(const DeviceUri& uri, Clock::time_point deadline) {
    OptionReader reader(uri);
    LinkOptions options = ReadLinkOptions(reader, kDefaultGap);
    reader.RefuseUnknown();
    std::unique_ptr<Link> link =
        ConnectTcp(uri.target, uri.tcpPort, std::min(Clock::now() + options.timeout, deadline));
    return std::make_unique<LinkPort>(uri.text, "tcp", std::move(link), options, options.name);
}

}  // namespace prninfo::transport
