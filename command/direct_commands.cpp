// SPDX-License-Identifier: Apache-2.0
// Command bytes built from the caller's selector or counter number, and their replies.
#include "direct_commands.h"

#include "command_status.h"
#include "decimal_text.h"
#include "result_codes.h"

namespace {

constexpr uint8_t kUnderscore = 0x5F;
constexpr uint8_t kEquals = 0x3D;
constexpr uint8_t kTerminator = 0x00;
// Selector 2 is answered by one bare byte.
constexpr uint8_t kBareByteSelector = 0x02;

// Index of the first byte in bytes[from, end) that is one or the other, or end.
uint32_t FindEither(const uint8_t* bytes, uint32_t from, uint32_t end, uint8_t one, uint8_t other) {
    uint32_t i = from;
    while (i < end && bytes[i] != one && bytes[i] != other) ++i;
    return i;
}

uint32_t FindFrom(const uint8_t* bytes, uint32_t from, uint32_t end, uint8_t value) {
    return FindEither(bytes, from, end, value, value);
}

// Start of the data after the first header, or length when the reply has no usable header.
uint32_t FindPrinterInfoData(const uint8_t* reply, uint32_t length, uint8_t selector) {
    const uint32_t h = FindEither(reply, 0, length, kEquals, kUnderscore);
    if (h == length) return length;
    if (reply[h] == kUnderscore) return h + 1;
    if (h + 1 == length || reply[h + 1] != selector) return length;
    return h + 2;
}

}  // namespace

bool BuildPrinterInfoCommand(uint8_t selector, ByteArray* command) {
    if (command == nullptr) return false;
    command->Clear();
    const uint8_t bytes[] = {0x1D, 0x49, selector};
    return command->Append(bytes, sizeof bytes);
}

bool BuildCounterCommand(uint8_t function, uint16_t number, ByteArray* command) {
    if (command == nullptr) return false;
    command->Clear();
    const uint8_t bytes[] = {0x1D,
                             0x67,
                             function,
                             0x00,
                             static_cast<uint8_t>(number & 0xFF),
                             static_cast<uint8_t>((number >> 8) & 0xFF)};
    return command->Append(bytes, sizeof bytes);
}

int32_t ExtractPrinterInfoReply(const uint8_t* reply, uint32_t length, uint32_t selector,
                                ByteArray* data) {
    if (data == nullptr) return CMD_ERR_PARAMETER;
    data->Clear();
    if (reply == nullptr || length == 0) return CMD_ERR_PARAMETER;
    const uint8_t code = static_cast<uint8_t>(selector & 0xFF);
    if (code == kBareByteSelector) return data->Append(reply[0]) ? CMD_OK : CMD_ERR_MEMORY;
    const uint32_t start = FindPrinterInfoData(reply, length, code);
    if (start == length) return CMD_ERR_RESPONSE;
    const uint32_t z = FindFrom(reply, start, length, kTerminator);
    if (z == length) return CMD_ERR_RESPONSE;
    return data->Append(reply + start, z - start) ? CMD_OK : CMD_ERR_MEMORY;
}

int32_t ParseDirectCounterReply(const uint8_t* reply, uint32_t length, uint32_t* value) {
    if (reply == nullptr || length == 0) return RC_ERR_RESPONSE;
    if (value == nullptr) return RC_ERR_PORT_DEVICE;  // -5000, as the host has always seen it
    const uint32_t h = FindFrom(reply, 0, length, kUnderscore);
    if (h == length) return RC_ERR_RESPONSE;
    const uint32_t z = FindFrom(reply, h + 1, length, kTerminator);
    if (z == length) return RC_ERR_RESPONSE;
    *value = ParseUnsignedDecimal(reply + h + 1, z - h - 1);
    return RC_SUCCESS;
}
