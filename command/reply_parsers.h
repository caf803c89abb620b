// SPDX-License-Identifier: Apache-2.0
// Pure functions over a reply (bytes, length): they find the block the reply carries and turn it
// into text, numbers or flags. None reads at or beyond the given length.
#ifndef PRNINFO_REPLY_PARSERS_H
#define PRNINFO_REPLY_PARSERS_H

#include <cstdint>

#include "command_status.h"

struct ReplyBlock {
    int32_t nLength;   // bytes copied, the closing 00 included; written only on success
    uint8_t* pBuffer;  // at least as many bytes as the reply
};

uint32_t ParseDecimal(const uint8_t* reply, int32_t length, int32_t* position);
int32_t ExtractUnderscoreBlock(const uint8_t* reply, int32_t length, ReplyBlock* block);
int32_t ExtractEqualsBlock(const uint8_t* reply, uint8_t code, int32_t length, ReplyBlock* block);
int32_t ExtractMarkerBlock(const uint8_t* reply, int32_t length, uint8_t* destination,
                           int32_t* copied);
int32_t ExtractTextReply(const uint8_t* reply, int32_t length, uint8_t* destination,
                         int32_t* copied);
int32_t ParseCounterReply(const uint8_t* reply, int32_t length, uint32_t* value);
int32_t ParseDipSwitchReply(const uint8_t* reply, int32_t length, uint16_t* first,
                            uint16_t* second);
int32_t ParseDeviceIdReply(const uint8_t* reply, int32_t length, int32_t* number);
int32_t ParseNumberReply(const uint8_t* reply, int32_t length, int32_t* number);
int32_t ParseStatusFlags(const uint8_t* reply, int32_t length, uint32_t* first, uint32_t* second,
                         uint32_t* third);
int32_t ParseStatusFlag(const uint8_t* reply, int32_t length, uint32_t* flag);
int32_t ParseFlagPair(const uint8_t* reply, int32_t length, uint32_t* first, uint32_t* second);
int32_t ParseSingleFlag(const uint8_t* reply, int32_t length, uint32_t* flag);
int32_t ParsePaperInfo(const uint8_t* reply, int32_t length, int32_t* paperWidth,
                       int32_t* resolution);
// 0 on success, non-zero on failure.
int32_t CopyBounded(uint8_t* destination, uint32_t capacity, const uint8_t* source, uint32_t count);

#endif
