// SPDX-License-Identifier: Apache-2.0
#include "decimal_text.h"

#include "reply_parsers.h"

namespace {

// Above every limit either conversion tests, so a saturated magnitude stays recognisable.
constexpr uint64_t kMagnitudeCap = uint64_t{1} << 33;

struct DecimalText {
    bool bNegative;
    uint64_t nMagnitude;  // at most kMagnitudeCap
};

bool IsDigit(uint8_t byte) {
    return byte >= 0x30 && byte <= 0x39;
}

bool IsWhiteSpace(uint8_t byte) {
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

// Shared first half of the signed and unsigned readings; range limits are left to the caller. Text
// "-12x" gives bNegative true and magnitude 12, and null or digitless text gives magnitude 0.
DecimalText ScanDecimal(const uint8_t* text, uint32_t length) {
    DecimalText result = {false, 0};
    if (text == nullptr) return result;
    uint32_t i = 0;
    while (i < length && IsWhiteSpace(text[i])) ++i;
    if (i < length && (text[i] == 0x2B || text[i] == 0x2D)) {
        result.bNegative = text[i] == 0x2D;
        ++i;
    }
    for (; i < length && IsDigit(text[i]); ++i) {
        const uint64_t next = result.nMagnitude * 10 + (text[i] - 0x30);
        // The cap keeps the next step, at most 2^33 * 10 + 9, far inside 64 bits, and a capped
        // value stays capped however many digits follow.
        result.nMagnitude = next > kMagnitudeCap ? kMagnitudeCap : next;
    }
    return result;
}

}  // namespace

int32_t ParseSignedDecimal(const uint8_t* text, uint32_t length) {
    const DecimalText decimal = ScanDecimal(text, length);
    // Negating in 64 bits is exact, so -2147483648 reaches the range checks intact and is returned
    // as it is.
    const int64_t value = decimal.bNegative ? -static_cast<int64_t>(decimal.nMagnitude)
                                            : static_cast<int64_t>(decimal.nMagnitude);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t ParseUnsignedDecimal(const uint8_t* text, uint32_t length) {
    const DecimalText decimal = ScanDecimal(text, length);
    if (decimal.nMagnitude > UINT32_MAX) return UINT32_MAX;
    const uint32_t magnitude = static_cast<uint32_t>(decimal.nMagnitude);
    // Unsigned subtraction wraps, so the text "-1" gives 4294967295.
    return decimal.bNegative ? 0u - magnitude : magnitude;
}

// Leaves *position at the first byte that is not a digit; an unmoved position is how
// ParseCounterReply tells a missing number from a real 0.
uint32_t ParseDecimal(const uint8_t* reply, int32_t length, int32_t* position) {
    if (reply == nullptr || position == nullptr) return 0;
    uint32_t value = 0;
    int32_t i = *position;
    // A position before the reply reads nothing, like one at or past its end.
    while (i >= 0 && i < length && IsDigit(reply[i])) {
        value = value * 10u + static_cast<uint32_t>(reply[i] - 0x30);
        ++i;
    }
    *position = i;
    return value;
}
