// SPDX-License-Identifier: Apache-2.0
// What both command tables do once they know a command's bytes and listed length.
#ifndef PRNINFO_COMMAND_DELIVERY_H
#define PRNINFO_COMMAND_DELIVERY_H

#include <cstdint>

// Copies the first length bytes of command to buffer and stores length in *size (in: the
// capacity). Length 0 means the ID is not listed. The capacity is tested first, so an unlisted ID
// is never too long. On failure neither buffer nor *size changes.
int32_t DeliverCommand(const uint8_t* command, int32_t length, uint8_t* buffer, uint32_t* size);

#endif
