// SPDX-License-Identifier: Apache-2.0
// The direct commands: bytes built from a caller's selector or counter number instead of a table.
#ifndef PRNINFO_DIRECT_COMMANDS_H
#define PRNINFO_DIRECT_COMMANDS_H

#include <cstdint>

#include "byte_array.h"

constexpr uint8_t kCounterFunctionReset = 0x30;
constexpr uint8_t kCounterFunctionRead = 0x32;
// A read of a counter's number plus this returns its cumulative value.
constexpr uint16_t kCumulativeOffset = 128;

// Each returns false when the array could not grow (the array is then left empty or partial).
bool BuildPrinterInfoCommand(uint8_t selector, ByteArray* command);
bool BuildCounterCommand(uint8_t function, uint16_t number, ByteArray* command);

// Internal status: CMD_OK, CMD_ERR_PARAMETER, CMD_ERR_RESPONSE, or CMD_ERR_MEMORY when the
// destination could not grow.
int32_t ExtractPrinterInfoReply(const uint8_t* reply, uint32_t length, uint32_t selector,
                                ByteArray* data);
// A result code: RC_SUCCESS, RC_ERR_RESPONSE or -5000.
int32_t ParseDirectCounterReply(const uint8_t* reply, uint32_t length, uint32_t* value);

#endif
