#include "result_code_names.h"

#include "result_code_list.h"

namespace prninfo::cli {

namespace {

struct ResultCodeText {
    int32_t code;
    const char* name;
    const char* meaning;
};

#define PRNINFO_RESULT_CODE_TEXT(code, meaning) {code, #code, meaning},
const ResultCodeText kTexts[] = {PRNINFO_EACH_RESULT_CODE(PRNINFO_RESULT_CODE_TEXT)};
#undef PRNINFO_RESULT_CODE_TEXT

const ResultCodeText* Find(int32_t code) {
    for (const ResultCodeText& text : kTexts) {
        if (text.code == code) return &text;
    }
    return nullptr;
}

}  // namespace

const char* ResultCodeName(int32_t code) {
    const ResultCodeText* text = Find(code);
    return text != nullptr ? text->name : "RC_UNKNOWN_CODE";
}

const char* ResultCodeMeaning(int32_t code) {
    const ResultCodeText* text = Find(code);
    return text != nullptr ? text->meaning : "a code the library does not define";
}

}  // namespace prninfo::cli
