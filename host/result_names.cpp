// SPDX-License-Identifier: Apache-2.0
#include "result_names.h"

#include "result_code_list.h"

namespace prninfo::host {

// FindResultCode decides validity for both functions here, so a value unknown to one is unknown to
// the other.
const char* ResultName(int32_t result) {
    const ResultCodeText* text = FindResultCode(result);
    return text == nullptr ? nullptr : text->name;
}

const char* ResultMeaning(int32_t result) {
    const ResultCodeText* text = FindResultCode(result);
    return text == nullptr ? nullptr : text->meaning;
}

}  // namespace prninfo::host
