// SPDX-License-Identifier: Apache-2.0
// Names and meanings of the library's result codes, for messages, tables and JSON.
#ifndef PRNINFO_REPORT_RESULT_CODE_NAMES_H
#define PRNINFO_REPORT_RESULT_CODE_NAMES_H

#include <cstdint>

namespace prninfo::cli {

// "RC_ERR_NO_RESPONSE"; "RC_UNKNOWN_CODE" for a value the library does not define.
const char* ResultCodeName(int32_t code);
// "the device did not answer"; never null.
const char* ResultCodeMeaning(int32_t code);

}  // namespace prninfo::cli

#endif
