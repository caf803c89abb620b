// SPDX-License-Identifier: Apache-2.0
#include "result_code_names.h"

#include "result_code_list.h"

namespace prninfo::cli {

// Both lookups search the same list and answer a code without an entry with a fixed text, so a
// miss never gives null.
const char* ResultCodeName(int32_t code) {
    const ResultCodeText* text = FindResultCode(code);
    return text != nullptr ? text->name : "RC_UNKNOWN_CODE";
}

const char* ResultCodeMeaning(int32_t code) {
    const ResultCodeText* text = FindResultCode(code);
    return text != nullptr ? text->meaning : "a code the library does not define";
}

}  // namespace prninfo::cli
