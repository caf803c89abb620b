// SPDX-License-Identifier: Apache-2.0
#include "command_delivery.h"

#include <cstring>

#include "command_status.h"

// Hands a composed command to the caller; bytes a table prepared for an unlisted ID stop here,
// because the length looked up for them is 0.
int32_t DeliverCommand(const uint8_t* command, int32_t length, uint8_t* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return CMD_ERR_PARAMETER;
    if (static_cast<uint32_t>(length) > *size) return CMD_ERR_BUFFER_SIZE;
    if (length == 0) return CMD_ERR_NOT_SUPPORTED;
    std::memcpy(buffer, command, static_cast<uint32_t>(length));
    *size = static_cast<uint32_t>(length);
    return CMD_OK;
}
