// SPDX-License-Identifier: Apache-2.0
// Numbers in device replies, read strictly: a value only from a reply that holds nothing but a
// proper number in its frame. The library's number step and its direct counter read take a reply
// without one as 0, or as the digits before the first other byte; its device ID read takes the
// first byte of whatever came.
#ifndef PRNINFO_REPORT_STRICT_REPLIES_H
#define PRNINFO_REPORT_STRICT_REPLIES_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace prninfo::cli {

// The data of a number reply as GetPrinterInfo hands them out (its frame already removed): an
// optional sign and decimal digits, two characters at least, within 32 signed bits.
std::optional<int32_t> StrictNumberData(std::string_view data);

// A whole counter reply as the device sent it: whatever came before the first 5F, then decimal
// digits closed directly by 00, within 32 unsigned bits.
std::optional<uint32_t> StrictCounterReply(std::string_view reply);

// A whole device ID reply as the device sent it: its one byte; or, where that byte was 1 and so
// asked for a number, the number's reply: 3D 24, an optional sign and decimal digits within 32
// signed bits, 00, and nothing more.
std::optional<int32_t> StrictDeviceIdReply(std::string_view reply);

}  // namespace prninfo::cli

#endif
