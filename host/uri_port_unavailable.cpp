// Builds without the transports: every URI is refused, callback ports still work.
#include "uri_port.h"

namespace prninfo::host {

CDevicePort* OpenUriPort(const std::string& uri, std::string* error) {
    *error = "cannot open " + uri + ": this build of the host library has no transports";
    return nullptr;
}

}  // namespace prninfo::host
