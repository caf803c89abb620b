#include "link_port.h"
#include "port_openers.h"
#include "tcp_connect.h"

namespace prninfo::transport {

std::unique_ptr<Port> OpenTcpPort(const DeviceUri& uri) {
    OptionReader reader(uri);
    LinkOptions options = ReadLinkOptions(reader, kDefaultGap);
    reader.RefuseUnknown();
    std::unique_ptr<Link> link =
        ConnectTcp(uri.target, uri.tcpPort, Clock::now() + options.timeout);
    return std::make_unique<LinkPort>(uri.text, "tcp", std::move(link), options, options.name);
}

}  // namespace prninfo::transport
