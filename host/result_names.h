// SPDX-License-Identifier: Apache-2.0
// The names of the library's result codes, as result_codes.h spells them.
#ifndef PRNINFO_HOST_RESULT_NAMES_H
#define PRNINFO_HOST_RESULT_NAMES_H

#include <cstdint>

namespace prninfo::host {

// Null for a value that is no result code.
const char* ResultName(int32_t result);
// The code's meaning in a line, as the tools word it; null for a value that is no result code.
const char* ResultMeaning(int32_t result);

}  // namespace prninfo::host

#endif
