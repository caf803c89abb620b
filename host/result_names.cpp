#include "result_names.h"

#include "result_code_list.h"

namespace prninfo::host {
namespace {

struct ResultNameEntry {
    int32_t code;
    const char* name;
    const char* meaning;
};

#define PRNINFO_RESULT_NAME(code, meaning) {code, #code, meaning},
constexpr ResultNameEntry kResultNames[] = {PRNINFO_EACH_RESULT_CODE(PRNINFO_RESULT_NAME)};
#undef PRNINFO_RESULT_NAME

const ResultNameEntry* FindResult(int32_t result) {
    for (const ResultNameEntry& entry : kResultNames) {
        if (entry.code == result) return &entry;
    }
    return nullptr;
}

}  // namespace

const char* ResultName(int32_t result) {
    const ResultNameEntry* entry = FindResult(result);
    return entry == nullptr ? nullptr : entry->name;
}

const char* ResultMeaning(int32_t result) {
    const ResultNameEntry* entry = FindResult(result);
    return entry == nullptr ? nullptr : entry->meaning;
}

}  // namespace prninfo::host
