// SPDX-License-Identifier: Apache-2.0
// A port over the device a URI names, through the transports.
#ifndef PRNINFO_HOST_URI_PORT_H
#define PRNINFO_HOST_URI_PORT_H

#include <cstdint>
#include <string>

#include "prninfo_port.h"

namespace prninfo::host {

// The port, already registered, or null with the reason in *error.
CDevicePort* OpenUriPort(const std::string& uri, std::string* error);

// False when port is no URI port of ours.
bool SetAnswerWait(CDevicePort* port, uint32_t milliseconds);

// code, or RC_ERR_NO_RESPONSE when port is a URI port that gave up on the last command.
int32_t UriPortOutcome(CDevicePort* port, int32_t code);

}  // namespace prninfo::host

#endif
