// SPDX-License-Identifier: Apache-2.0
// The host's own names for the library's result codes (the library has no texts).
#ifndef PRNINFO_EXAMPLE_RESULT_NAMES_H
#define PRNINFO_EXAMPLE_RESULT_NAMES_H

#include <cstdint>

const char* ResultName(int32_t code);

#endif
