// SPDX-License-Identifier: Apache-2.0
#include "result_names.h"

#include "prninfo.h"

// Returns string literals, which stay valid for the whole run and must not be freed. The case
// labels have to differ in value, so two result codes sharing one number would stop this from
// compiling.
const char* ResultName(int32_t code) {
    switch (code) {
        case RC_SUCCESS:
            return "RC_SUCCESS";
        case RC_ERR_UNKNOWN:
            return "RC_ERR_UNKNOWN";
        case RC_ERR_PARAMETER:
            return "RC_ERR_PARAMETER";
        case RC_ERR_COMMAND:
            return "RC_ERR_COMMAND";
        case RC_ERR_NOT_SUPPORTED:
            return "RC_ERR_NOT_SUPPORTED";
        case RC_ERR_INTERNAL_8:
            return "RC_ERR_INTERNAL_8";
        case RC_ERR_RESPONSE:
            return "RC_ERR_RESPONSE";
        case RC_ERR_PORT_DEVICE:
            return "RC_ERR_PORT_DEVICE";
        case RC_ERR_PORT_BUSY:
            return "RC_ERR_PORT_BUSY";
        case RC_ERR_NO_RESPONSE:
            return "RC_ERR_NO_RESPONSE";
        case RC_ERR_PORT_OFFLINE:
            return "RC_ERR_PORT_OFFLINE";
        case RC_ERR_PORT_IO:
            return "RC_ERR_PORT_IO";
        case RC_ERR_MEMORY:
            return "RC_ERR_MEMORY";
        case RC_ERR_INTERNAL_7:
            return "RC_ERR_INTERNAL_7";
        case RC_ERR_BUFFER_SIZE:
            return "RC_ERR_BUFFER_SIZE";
        case RC_ERR_INTERNAL_5:
            return "RC_ERR_INTERNAL_5";
        // A code without a case still gets a printable, non-null text, so Report can pass the
        // result straight to printf; the number printed beside it tells such codes apart.
        default:
            return "(unknown code)";
    }
}
