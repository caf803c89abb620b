// A port over the device a URI names, through the transports.
#ifndef PRNINFO_HOST_URI_PORT_H
#define PRNINFO_HOST_URI_PORT_H

#include <string>

#include "prninfo_port.h"

namespace prninfo::host {

// The port, already registered, or null with the reason in *error.
CDevicePort* OpenUriPort(const std::string& uri, std::string* error);

}  // namespace prninfo::host

#endif
