#include "uri_port.h"

#include "port_registry.h"
#include "transport/open_port.h"

namespace prninfo::host {

CDevicePort* OpenUriPort(const std::string& uri, std::string* error) {
    transport::OpenResult opened = transport::OpenPort(uri);
    if (!opened.port) {
        *error = opened.error.empty() ? "cannot open " + uri : opened.error;
        return nullptr;
    }
    return Register(std::move(opened.port));
}

}  // namespace prninfo::host
