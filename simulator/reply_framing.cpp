// SPDX-License-Identifier: Apache-2.0
#include "reply_framing.h"

#include <cstdio>

namespace prninfo::sim {
namespace {

// Builds the byte sequences of the replies. Each answer function encodes its values as a data
// string and hands it to one of three block builders, which share Framed for the header and the
// closing 00. Nothing here keeps state between calls.
constexpr uint8_t kUnderscore = 0x5F;
constexpr uint8_t kEquals = 0x3D;
constexpr uint8_t kFlagBase = 0x40;

Bytes Framed(std::initializer_list<uint8_t> header, const std::string& data) {
    Bytes bytes(header);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(0x00);
    return bytes;
}

std::string Byte(unsigned value) {
    return std::string(1, static_cast<char>(value & 0xFF));
}

}  // namespace

Bytes UnderscoreBlock(const std::string& data) {
    return Framed({kUnderscore}, data);
}

Bytes EqualsBlock(uint8_t code, const std::string& data) {
    return Framed({kEquals, code}, data);
}

Bytes MarkerBlock(const std::string& data) {
    return Framed({0x37, 0x4D, 0x43}, data);
}

Bytes TextReply(const std::string& text) {
    return UnderscoreBlock(text);
}

// Each value goes out low byte first: 0x1234 becomes 34 12. Byte masks off the higher bits.
Bytes DipSwitchReply(uint16_t first, uint16_t second) {
    return UnderscoreBlock(Byte(first) + Byte(first >> 8) + Byte(second) + Byte(second >> 8));
}

Bytes DecimalReply(uint32_t value) {
    return UnderscoreBlock(std::to_string(value));
}

Bytes NumberReply(int32_t number) {
    char text[16];
    // Pads with a zero: 5 gives "05", while 123 and -5 stay as they are. The longest int32_t takes
    // 11 characters, so the buffer holds it.
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(number));
    return UnderscoreBlock(text);
}

// Flags 1 and 2 in bits 3 and 5 of the first byte, flag 3 in bit 5 of the second, flag 4 in
// bit 0 of the third.
Bytes StatusFlagsReply(bool flag1, bool flag2, bool flag3, bool flag4) {
    // Flags 1 and 2 together give 0x40 | 0x08 | 0x20 = 0x68; neither gives 0x40, never 00.
    const unsigned first = kFlagBase | (flag1 ? 0x08 : 0) | (flag2 ? 0x20 : 0);
    const unsigned second = kFlagBase | (flag3 ? 0x20 : 0);
    const unsigned third = kFlagBase | (flag4 ? 0x01 : 0);
    return EqualsBlock(0x21, Byte(first) + Byte(second) + Byte(third));
}

Bytes SingleFlagReply(bool flag) {
    return EqualsBlock(0x60, Byte(kFlagBase | (flag ? 1 : 0)));
}

// Bit 0: 58 mm paper (else 80); bit 1: 203 dpi (else 180).
Bytes PaperReply(int widthMm, int resolutionDpi) {
    // 58 mm at 203 dpi gives 0x43, 80 mm at 180 dpi gives 0x40.
    const unsigned bits =
        kFlagBase | (widthMm == 58 ? 0x01 : 0) | (resolutionDpi == 203 ? 0x02 : 0);
    return EqualsBlock(0x6E, Byte(bits));
}

Bytes DeviceIdNumberReply(int32_t number) {
    return EqualsBlock(0x24, std::to_string(number));
}

}  // namespace prninfo::sim
