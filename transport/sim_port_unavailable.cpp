// SPDX-License-Identifier: Apache-2.0
#include <stdexcept>

#include "port_openers.h"

namespace prninfo::transport {

// Any call fails at once with std::runtime_error, whatever the URI holds.
std::unique_ptr<Port> OpenSimPort(const DeviceUri&) {
    throw std::runtime_error("the in-process simulator is not part of this build");
}

}  // namespace prninfo::transport
