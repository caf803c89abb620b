// SPDX-License-Identifier: Apache-2.0
// Internal statuses of the command builders and reply parsers. 0 is success; the engines turn
// every other value into a result code where it leaves its source.
#ifndef PRNINFO_COMMAND_STATUS_H
#define PRNINFO_COMMAND_STATUS_H

#include <cstdint>

enum CommandStatus : int32_t {
    CMD_OK = 0,
    CMD_ERR_PARAMETER = 1,      // a builder or parser received a null pointer
    CMD_ERR_MEMORY = 2,         // a parser could not allocate its work buffer
    CMD_ERR_BUFFER_SIZE = 3,    // the command is longer than the space offered
    CMD_ERR_NOT_SUPPORTED = 4,  // the command ID is not in the table
    CMD_ERR_RESPONSE = 6        // no well-formed block, or the reply is too short
};

#endif
