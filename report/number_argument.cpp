// SPDX-License-Identifier: Apache-2.0
#include "number_argument.h"

namespace prninfo::cli {

// Builds the number digit by digit, in the base the prefix selects, and gives nothing at the first
// character outside that base, so signs, spaces and empty text are refused.
std::optional<uint64_t> ParseUnsigned(const std::string& text, uint64_t maximum) {
    size_t at = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        at = 2;
    }
    if (at == text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // With maximum 255 and value 25, digit 5 passes (250 / 10 is 25) and digit 6 fails (249 /
        // 10 is 24).
        if (value > (maximum - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

}  // namespace prninfo::cli
