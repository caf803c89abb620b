// SPDX-License-Identifier: Apache-2.0
// Bounded searches over a reply: they read nothing outside [0, end).
#ifndef PRNINFO_BYTE_SEARCH_H
#define PRNINFO_BYTE_SEARCH_H

#include <cstdint>

constexpr int32_t kNotFound = -1;

// Index of the first byte equal to value in bytes[from, end), or kNotFound.
inline int32_t FindByte(const uint8_t* bytes, int32_t from, int32_t end, uint8_t value) {
    for (int32_t i = from < 0 ? 0 : from; i < end; ++i) {
        if (bytes[i] == value) return i;
    }
    return kNotFound;
}

// Index h of the first header first, second that at least one more byte follows (h + 2 < end),
// or kNotFound. A pair in the last two bytes heads nothing and is not considered.
inline int32_t FindHeaderPair(const uint8_t* bytes, int32_t end, uint8_t first, uint8_t second) {
    for (int32_t h = 0; h + 2 < end; ++h) {
        if (bytes[h] == first && bytes[h + 1] == second) return h;
    }
    return kNotFound;
}

#endif
