// SPDX-License-Identifier: Apache-2.0
// The three reply framings of these devices, and the answers built on them. Every data byte that
// could be 00 is carried with bit 6 set, since a 00 closes the block.
#ifndef PRNINFO_SIM_REPLY_FRAMING_H
#define PRNINFO_SIM_REPLY_FRAMING_H

#include <cstdint>
#include <string>
#include <vector>

namespace prninfo::sim {

using Bytes = std::vector<uint8_t>;

// What a reply carries, so that a fault can make it wrong in the way that fits it.
enum class ReplyKind {
    Text,            // 5F text 00
    DipSwitches,     // 5F and four bytes, 00
    Number,          // 5F decimal text 00
    Counter,         // 5F digits 00
    Flags,           // 3D code bits 00
    DeviceIdNumber,  // 3D 24 decimal text 00
    Marker,          // 37 4D 43 text 00
    RawByte,         // one byte, no framing
};

struct Reply {
    Bytes bytes;
    ReplyKind kind = ReplyKind::Text;
};

Bytes UnderscoreBlock(const std::string& data);            // 5F data 00
Bytes EqualsBlock(uint8_t code, const std::string& data);  // 3D code data 00
Bytes MarkerBlock(const std::string& data);                // 37 4D 43 data 00

Bytes TextReply(const std::string& text);
Bytes DipSwitchReply(uint16_t first, uint16_t second);
Bytes DecimalReply(uint32_t value);  // counters
Bytes NumberReply(int32_t number);   // at least two characters
Bytes StatusFlagsReply(bool flag1, bool flag2, bool flag3, bool flag4);
Bytes SingleFlagReply(bool flag);
Bytes PaperReply(int widthMm, int resolutionDpi);
Bytes DeviceIdNumberReply(int32_t number);

}  // namespace prninfo::sim

#endif
