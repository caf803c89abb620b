// SPDX-License-Identifier: Apache-2.0
/*
 * result_code_list.h - every result code with a one-line meaning, for programs that show codes to
 * people. PRNINFO_EACH_RESULT_CODE(X) expands X(code, meaning) once per code of result_codes.h, in
 * its order; #code is the code's name. C++ programs look a code up with prninfo::FindResultCode.
 */
#ifndef PRNINFO_RESULT_CODE_LIST_H
#define PRNINFO_RESULT_CODE_LIST_H

#include "result_codes.h"

/* clang-format off */
#define PRNINFO_EACH_RESULT_CODE(X) \
    X(RC_SUCCESS, "completed") \
    X(RC_ERR_UNKNOWN, \
      "unknown failure (also: a flag query got no usable answer, or the port offers no name)") \
    X(RC_ERR_PARAMETER, "invalid parameter, or a text too long for its buffer") \
    X(RC_ERR_COMMAND, "the command could not be built or parsed") \
    X(RC_ERR_NOT_SUPPORTED, "command not supported by the library") \
    X(RC_ERR_INTERNAL_8, "internal status 8") \
    X(RC_ERR_RESPONSE, "the device's answer was not of the expected form") \
    X(RC_ERR_PORT_DEVICE, "the port reported a device error") \
    X(RC_ERR_PORT_BUSY, "the port stayed busy through every retry") \
    X(RC_ERR_NO_RESPONSE, "the device did not answer") \
    X(RC_ERR_PORT_OFFLINE, "the link is down or the device is offline") \
    X(RC_ERR_PORT_IO, "input/output error on the link") \
    X(RC_ERR_MEMORY, "out of memory") \
    X(RC_ERR_INTERNAL_7, "internal status 7") \
    X(RC_ERR_BUFFER_SIZE, "the buffer is too small for the answer") \
    X(RC_ERR_INTERNAL_5, "internal status 5")
/* clang-format on */

#if defined(__cplusplus)
#include <cstdint>

namespace prninfo {

using std::int32_t;

struct ResultCodeText {
    int32_t code;
    const char* name;
    const char* meaning;
};

/* The entry of a result code; null for a value that is none. */
inline const ResultCodeText* FindResultCode(int32_t code) {
#define PRNINFO_RESULT_CODE_TEXT(code, meaning) {code, #code, meaning},
    static constexpr ResultCodeText kTexts[] = {PRNINFO_EACH_RESULT_CODE(PRNINFO_RESULT_CODE_TEXT)};
#undef PRNINFO_RESULT_CODE_TEXT
    for (const ResultCodeText& text : kTexts) {
        if (text.code == code) return &text;
    }
    return nullptr;
}

}  // namespace prninfo
#endif

#endif /* PRNINFO_RESULT_CODE_LIST_H */
