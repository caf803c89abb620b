// SPDX-License-Identifier: Apache-2.0
// Parsers that scan the reply in place: the counter digits and the flag replies.
#include "reply_parsers.h"

#include "byte_search.h"

namespace {

// Reads counters and flag bits straight from the reply, without copying a block out first. The
// counter and flag-pair parsers start from the first 5F, the two status parsers from the first 3D
// 21 pair, and they read what follows that header. Some outputs are stored before the last check,
// so their values count only when CMD_OK comes back.
constexpr uint8_t kUnderscore = 0x5F;
constexpr uint8_t kEquals = 0x3D;
constexpr uint8_t kStatusCode = 0x21;
constexpr uint8_t kTerminator = 0x00;

uint32_t Bit(uint8_t byte, int bit) {
    return (static_cast<uint32_t>(byte) >> bit) & 1u;
}

}  // namespace

int32_t ParseCounterReply(const uint8_t* reply, int32_t length, uint32_t* value) {
    if (reply == nullptr || value == nullptr) return CMD_ERR_PARAMETER;
    if (length < 3) return CMD_ERR_RESPONSE;
    const int32_t h = FindByte(reply, 0, length, kUnderscore);
    if (h == kNotFound) return CMD_ERR_RESPONSE;
    int32_t p = h + 1;
    const uint32_t counter = ParseDecimal(reply, length, &p);
    // p still at h + 1 means no digit followed the 5F. The end test must come before reply[p] is
    // read. For 5F 31 32 00, p stops at 3 and the counter is 12.
    if (p == h + 1 || p == length || reply[p] != kTerminator) return CMD_ERR_RESPONSE;
    *value = counter;
    return CMD_OK;
}

int32_t ParseStatusFlags(const uint8_t* reply, int32_t length, uint32_t* first, uint32_t* second,
                         uint32_t* third) {
    if (reply == nullptr || first == nullptr || second == nullptr || third == nullptr) {
        return CMD_ERR_PARAMETER;
    }
    if (length < 4) return CMD_ERR_RESPONSE;
    const int32_t h = FindHeaderPair(reply, length, kEquals, kStatusCode);
    if (h == kNotFound) return CMD_ERR_RESPONSE;
    const uint8_t s = reply[h + 2];
    *first = Bit(s, 3);
    *second = Bit(s, 5);
    if (h + 3 == length) return CMD_ERR_RESPONSE;
    const uint8_t t = reply[h + 3];
    // A 00 here closes a block with one status byte, which is valid: 3D 21 28 00 gives flags 1, 1
    // and 0.
    if (t == kTerminator) {
        *third = 0;
        return CMD_OK;
    }
    *third = Bit(t, 5);
    return FindByte(reply, h + 4, length, kTerminator) != kNotFound ? CMD_OK : CMD_ERR_RESPONSE;
}

int32_t ParseStatusFlag(const uint8_t* reply, int32_t length, uint32_t* flag) {
    if (reply == nullptr || flag == nullptr) return CMD_ERR_PARAMETER;
    if (length < 4) return CMD_ERR_RESPONSE;
    const int32_t h = FindHeaderPair(reply, length, kEquals, kStatusCode);
    // FindHeaderPair vouches only for the byte at h + 2, so h + 4 needs its own test: with h = 0
    // the reply must have at least 5 bytes.
    if (h == kNotFound || h + 4 > length - 1) return CMD_ERR_RESPONSE;
    *flag = Bit(reply[h + 4], 0);
    return CMD_OK;
}

int32_t ParseFlagPair(const uint8_t* reply, int32_t length, uint32_t* first, uint32_t* second) {
    if (reply == nullptr || first == nullptr || second == nullptr) return CMD_ERR_PARAMETER;
    if (length < 2) return CMD_ERR_RESPONSE;
    // The 5F must be followed by the first flag byte.
    const int32_t h = FindByte(reply, 0, length - 1, kUnderscore);
    if (h == kNotFound) return CMD_ERR_RESPONSE;
    *first = Bit(reply[h + 1], 0);
    if (h + 2 == length) return CMD_ERR_RESPONSE;
    *second = Bit(reply[h + 2], 1);
    // The search starts at the second flag byte, so that byte may itself be the closing 00: 5F 01
    // 00 succeeds with flags 1 and 0.
    return FindByte(reply, h + 2, length, kTerminator) != kNotFound ? CMD_OK : CMD_ERR_RESPONSE;
}
