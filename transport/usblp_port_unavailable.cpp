// SPDX-License-Identifier: Apache-2.0
#include "port_openers.h"

namespace prninfo::transport {

// Throws for every URI without reading its options, so callers link alike and get the alternatives
// named.
std::unique_ptr<Port> OpenUsblpPort(const DeviceUri& uri) {
    throw UriError(uri.text +
                   ": usblp: is the Linux USB printer device; here use serial:COMn or "
                   "tcp://HOST");
}

}  // namespace prninfo::transport
