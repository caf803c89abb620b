// SPDX-License-Identifier: Apache-2.0
// The list the tools name and explain result codes from: every code of the enumeration once, each
// with a meaning of one line.
#include "result_code_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Without a default, a code the list lacks is a -Wswitch warning, which the test build makes an
// error: the list cannot fall behind the enumeration unnoticed.
constexpr bool Listed(PrnInfoResult code) {
    switch (code) {
#define PRNINFO_LISTED(code, meaning) \
    case code:                        \
        return true;
        PRNINFO_EACH_RESULT_CODE(PRNINFO_LISTED)
#undef PRNINFO_LISTED
    }
    return false;
}

struct ListedCode {
    int code;
    const char* name;
    const char* meaning;
};

#define PRNINFO_ENTRY(code, meaning) {code, #code, meaning},
constexpr ListedCode kList[] = {PRNINFO_EACH_RESULT_CODE(PRNINFO_ENTRY)};
#undef PRNINFO_ENTRY

// A code listed twice does not compile either: its case would be duplicated.
TEST(ResultCodeList, GivesEveryCodeItsNameAndAMeaningOfOneLine) {
    static_assert(Listed(RC_SUCCESS) && Listed(RC_ERR_INTERNAL_5), "the list expands to cases");
    for (const ListedCode& entry : kList) {
        EXPECT_EQ(std::string(entry.name).rfind("RC_", 0), 0u) << entry.name;
        EXPECT_GT(std::strlen(entry.meaning), 0u) << entry.name;
        EXPECT_EQ(std::strchr(entry.meaning, '\n'), nullptr) << entry.name;
    }
}

}  // namespace
