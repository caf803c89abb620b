// SPDX-License-Identifier: Apache-2.0
// Decimal text as printers send it inside a block: leading white space (09 to 0D, 20), one
// optional sign (2B or 2D), then digits up to the first other byte or the end. No digit gives 0.
#ifndef PRNINFO_DECIMAL_TEXT_H
#define PRNINFO_DECIMAL_TEXT_H

#include <cstdint>

// ParseDecimal (reply_parsers.h), the digits-only reading of counter replies that wraps modulo
// 2^32, is defined beside these.

// Beyond the signed 32-bit range the result sticks at INT32_MAX or INT32_MIN, by the sign.
int32_t ParseSignedDecimal(const uint8_t* text, uint32_t length);

// A magnitude above UINT32_MAX gives UINT32_MAX whatever the sign; otherwise a minus sign gives
// 2^32 - magnitude.
uint32_t ParseUnsignedDecimal(const uint8_t* text, uint32_t length);

#endif
