// SPDX-License-Identifier: Apache-2.0
// The three reply framings and the bounded copy their blocks leave by.
#include <cstring>

#include "byte_search.h"
#include "reply_parsers.h"

namespace {

// Cuts the data block out of a device reply. Each extractor checks its pointers and the shortest
// possible length, finds its own header, then the first terminator after it, and copies what
// follows the header, terminator included. CopyOut passes these copies to CopyBounded, and
// ExtractTextReply reuses the underscore framing for callers without a ReplyBlock. The destination
// needs room for the block; as many bytes as the reply has is always enough.
constexpr uint8_t kUnderscore = 0x5F;
constexpr uint8_t kEquals = 0x3D;
constexpr uint8_t kTerminator = 0x00;
constexpr uint8_t kMarker[] = {0x37, 0x4D, 0x43};

// Index m of the marker's last byte, for the first marker in the reply, or kNotFound.
int32_t FindMarkerEnd(const uint8_t* reply, int32_t length) {
    // Starts at 2 so that m - 2 stays inside the reply; a shorter reply skips the loop.
    for (int32_t m = 2; m < length; ++m) {
        if (reply[m - 2] == kMarker[0] && reply[m - 1] == kMarker[1] && reply[m] == kMarker[2]) {
            return m;
        }
    }
    return kNotFound;
}

// The capacity is the reply's length, which always exceeds the block: the copy cannot fail.
void CopyOut(uint8_t* destination, int32_t length, const uint8_t* from, int32_t count) {
    CopyBounded(destination, static_cast<uint32_t>(length), from, static_cast<uint32_t>(count));
}

}  // namespace

// Copies all or nothing: 0 is success, 1 failure. With capacity 4 and count 5 the destination
// becomes four zero bytes, so no stale or partial data is left. A count of 0 succeeds even with
// null pointers. The two ranges must not overlap.
int32_t CopyBounded(uint8_t* destination, uint32_t capacity, const uint8_t* source,
                    uint32_t count) {
    if (count == 0) return 0;
    if (destination == nullptr) return 1;
    if (source != nullptr && capacity >= count) {
        std::memcpy(destination, source, count);
        return 0;
    }
    std::memset(destination, 0, capacity);
    return 1;
}

int32_t ExtractUnderscoreBlock(const uint8_t* reply, int32_t length, ReplyBlock* block) {
    // A block without a destination would report a copy that never happened.
    if (reply == nullptr || block == nullptr || block->pBuffer == nullptr) {
        return CMD_ERR_PARAMETER;
    }
    if (length < 2) return CMD_ERR_RESPONSE;
    const int32_t h = FindByte(reply, 0, length, kUnderscore);
    if (h == kNotFound) return CMD_ERR_RESPONSE;
    const int32_t z = FindByte(reply, h + 1, length, kTerminator);
    if (z == kNotFound) return CMD_ERR_RESPONSE;
    // Counts the terminator: with the header at 0 and the terminator at 3, the length is 3, from
    // bytes 1 to 3. An empty block has length 1.
    block->nLength = z - h;
    CopyOut(block->pBuffer, length, reply + h + 1, block->nLength);
    return CMD_OK;
}

int32_t ExtractEqualsBlock(const uint8_t* reply, uint8_t code, int32_t length, ReplyBlock* block) {
    if (reply == nullptr || block == nullptr || block->pBuffer == nullptr) {
        return CMD_ERR_PARAMETER;
    }
    if (length < 3) return CMD_ERR_RESPONSE;
    const int32_t h = FindHeaderPair(reply, length, kEquals, code);
    if (h == kNotFound) return CMD_ERR_RESPONSE;
    const int32_t z = FindByte(reply, h + 2, length, kTerminator);
    if (z == kNotFound) return CMD_ERR_RESPONSE;
    // The header is two bytes here, hence one less: header at 0 and terminator at 3 give 2, bytes
    // 2 and 3.
    block->nLength = z - h - 1;
    CopyOut(block->pBuffer, length, reply + h + 2, block->nLength);
    return CMD_OK;
}

int32_t ExtractMarkerBlock(const uint8_t* reply, int32_t length, uint8_t* destination,
                           int32_t* copied) {
    if (reply == nullptr || destination == nullptr || copied == nullptr) return CMD_ERR_PARAMETER;
    if (length < 3) return CMD_ERR_RESPONSE;
    const int32_t m = FindMarkerEnd(reply, length);
    // A marker that ends the reply leaves no room for a terminator.
    if (m == kNotFound || m + 1 == length) return CMD_ERR_RESPONSE;
    const int32_t z = FindByte(reply, m + 1, length, kTerminator);
    if (z == kNotFound) return CMD_ERR_RESPONSE;
    *copied = z - m;
    CopyOut(destination, length, reply + m + 1, *copied);
    return CMD_OK;
}

int32_t ExtractTextReply(const uint8_t* reply, int32_t length, uint8_t* destination,
                         int32_t* copied) {
    if (reply == nullptr || destination == nullptr || copied == nullptr) return CMD_ERR_PARAMETER;
    if (length <= 0) return CMD_ERR_RESPONSE;
    // The length starts at 0 and is set only once header and terminator are found, so a reply
    // without them reports 0 bytes copied. The early returns above leave *copied untouched.
    ReplyBlock block = {0, destination};
    const int32_t status = ExtractUnderscoreBlock(reply, length, &block);
    *copied = block.nLength;
    return status;
}
