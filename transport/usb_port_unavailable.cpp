// SPDX-License-Identifier: Apache-2.0
#include "port_openers.h"

namespace prninfo::transport {

// Refuses every usb: URI, whatever its target, and points to usblp: instead.
std::unique_ptr<Port> OpenUsbPort(const DeviceUri& uri) {
    throw UriError(uri.text + ": usb: names a USB printer on Windows; here use usblp:/dev/usb/lpN");
}

}  // namespace prninfo::transport
