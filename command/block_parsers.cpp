// SPDX-License-Identifier: Apache-2.0
// Parsers that read their values out of a copy of the reply's first block.
#include "decimal_text.h"
#include "owned_bytes.h"
#include "reply_parsers.h"

namespace {

enum class Framing { kUnderscore, kEquals };

struct BlockShape {
    Framing eFraming;
    uint8_t nCode;     // the equals block's code byte
    int32_t nMinimum;  // smallest nLength accepted, the closing 00 included
};

constexpr BlockShape kDipSwitchBlock = {Framing::kUnderscore, 0x00, 5};
constexpr BlockShape kNumberBlock = {Framing::kUnderscore, 0x00, 3};
constexpr BlockShape kDeviceIdBlock = {Framing::kEquals, 0x24, 2};
constexpr BlockShape kSingleFlagBlock = {Framing::kEquals, 0x60, 2};
constexpr BlockShape kPaperInfoBlock = {Framing::kEquals, 0x6E, 2};

constexpr int32_t kLocalScratch = 128;

int32_t Extract(const uint8_t* reply, int32_t length, const BlockShape& shape, ReplyBlock* block) {
    if (shape.eFraming == Framing::kUnderscore) return ExtractUnderscoreBlock(reply, length, block);
    return ExtractEqualsBlock(reply, shape.nCode, length, block);
}

// Copies the first block of the shape into scratch, which holds at least the reply's length, and,
// when it is long enough, hands its bytes and nLength to read.
template <typename Read>
int32_t ParseBlockIn(uint8_t* scratch, const uint8_t* reply, int32_t length,
                     const BlockShape& shape, Read read) {
    ReplyBlock block = {0, scratch};
    const int32_t status = Extract(reply, length, shape, &block);
    if (status != CMD_OK) return status;
    if (block.nLength < shape.nMinimum) return CMD_ERR_RESPONSE;
    read(block.pBuffer, block.nLength);
    return CMD_OK;
}

// ParseBlockIn over a zero-filled buffer of the reply's length that never outlives the call: on
// the stack for a reply of up to one read's worth, as these replies are in practice.
template <typename Read>
int32_t ParseBlock(const uint8_t* reply, int32_t length, const BlockShape& shape, Read read) {
    // Too short for any block; and no buffer of a negative size.
    if (length <= 0) return CMD_ERR_RESPONSE;
    if (length > kLocalScratch) {
        OwnedBytes scratch(static_cast<uint32_t>(length));
        if (!scratch) return CMD_ERR_MEMORY;
        return ParseBlockIn(scratch.Get(), reply, length, shape, read);
    }
    uint8_t local[kLocalScratch] = {};
    return ParseBlockIn(local, reply, length, shape, read);
}

uint16_t LittleEndianWord(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] + 256 * bytes[1]);
}

}  // namespace

int32_t ParseDipSwitchReply(const uint8_t* reply, int32_t length, uint16_t* first,
                            uint16_t* second) {
    if (reply == nullptr || first == nullptr || second == nullptr) return CMD_ERR_PARAMETER;
    return ParseBlock(reply, length, kDipSwitchBlock, [&](const uint8_t* data, int32_t) {
        *first = LittleEndianWord(data);
        *second = LittleEndianWord(data + 2);
    });
}

int32_t ParseNumberReply(const uint8_t* reply, int32_t length, int32_t* number) {
    if (reply == nullptr || number == nullptr) return CMD_ERR_PARAMETER;
    return ParseBlock(reply, length, kNumberBlock, [&](const uint8_t* data, int32_t size) {
        *number = ParseSignedDecimal(data, static_cast<uint32_t>(size));
    });
}

int32_t ParseDeviceIdReply(const uint8_t* reply, int32_t length, int32_t* number) {
    if (reply == nullptr || number == nullptr) return CMD_ERR_PARAMETER;
    return ParseBlock(reply, length, kDeviceIdBlock, [&](const uint8_t* data, int32_t size) {
        *number = ParseSignedDecimal(data, static_cast<uint32_t>(size));
    });
}

int32_t ParseSingleFlag(const uint8_t* reply, int32_t length, uint32_t* flag) {
    if (reply == nullptr || flag == nullptr) return CMD_ERR_PARAMETER;
    return ParseBlock(reply, length, kSingleFlagBlock,
                      [&](const uint8_t* data, int32_t) { *flag = data[0] & 0x01u; });
}

int32_t ParsePaperInfo(const uint8_t* reply, int32_t length, int32_t* paperWidth,
                       int32_t* resolution) {
    if (reply == nullptr || paperWidth == nullptr || resolution == nullptr) {
        return CMD_ERR_PARAMETER;
    }
    return ParseBlock(reply, length, kPaperInfoBlock, [&](const uint8_t* data, int32_t) {
        *paperWidth = (data[0] & 0x01u) != 0 ? 58 : 80;
        *resolution = (data[0] & 0x02u) != 0 ? 203 : 180;
    });
}
