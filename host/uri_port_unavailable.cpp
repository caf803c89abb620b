// SPDX-License-Identifier: Apache-2.0
// Builds without the transports: every URI is refused, callback ports still work.
#include "uri_port.h"

namespace prninfo::host {

CDevicePort* OpenUriPort(const std::string& uri, std::string* error) {
    *error = "cannot open " + uri + ": this build of the host library has no transports";
    return nullptr;
}

bool SetAnswerWait(CDevicePort*, uint32_t) {
    return false;
}

int32_t UriPortOutcome(CDevicePort*, int32_t code) {
    return code;
}

}  // namespace prninfo::host
