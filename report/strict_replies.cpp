// SPDX-License-Identifier: Apache-2.0
#include "strict_replies.h"

namespace prninfo::cli {

namespace {

constexpr char kUnderscore = 0x5F;
constexpr char kTerminator = 0x00;
// The device ID's one byte that asks for its number, and the frame of the number's reply.
constexpr char kAsksForNumber = 0x01;
constexpr std::string_view kDeviceIdNumberHeader = "\x3D\x24";
// The library refuses a number of one character.
constexpr size_t kShortestNumber = 2;

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// One or more digits and nothing else, at most `maximum`.
std::optional<uint64_t> Digits(std::string_view text, uint64_t maximum) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (!Digit(c)) return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (maximum - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// An optional sign and one or more digits, within 32 signed bits.
std::optional<int32_t> SignedNumber(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
    const uint64_t limit = negative ? uint64_t{INT32_MAX} + 1 : uint64_t{INT32_MAX};
    const std::optional<uint64_t> magnitude = Digits(text, limit);
    if (!magnitude) return std::nullopt;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(*magnitude))
                    : static_cast<int32_t>(*magnitude);
}

}  // namespace

std::optional<int32_t> StrictNumberData(std::string_view data) {
    if (data.size() < kShortestNumber) return std::nullopt;
    return SignedNumber(data);
}

std::optional<uint32_t> StrictCounterReply(std::string_view reply) {
    const size_t header = reply.find(kUnderscore);
    if (header == std::string_view::npos) return std::nullopt;
    const std::string_view rest = reply.substr(header + 1);
    const size_t end = rest.find(kTerminator);
    if (end == std::string_view::npos) return std::nullopt;
    const std::optional<uint64_t> value = Digits(rest.substr(0, end), UINT32_MAX);
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::optional<int32_t> StrictDeviceIdReply(std::string_view reply) {
    if (reply.size() == 1) {
        if (reply.front() == kAsksForNumber) return std::nullopt;
        return static_cast<int32_t>(static_cast<uint8_t>(reply.front()));
    }
    if (reply.substr(0, kDeviceIdNumberHeader.size()) != kDeviceIdNumberHeader) return std::nullopt;
    if (reply.back() != kTerminator) return std::nullopt;
    return SignedNumber(reply.substr(kDeviceIdNumberHeader.size(),
                                     reply.size() - kDeviceIdNumberHeader.size() - 1));
}

}  // namespace prninfo::cli
