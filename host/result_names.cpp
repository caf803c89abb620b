#include "result_names.h"

#include "result_code_list.h"

namespace prninfo::host {
namespace {

struct ResultNameEntry {
    int32_t code;
    const char* name;
};

#define PRNINFO_RESULT_NAME(code, meaning) {code, #code},
constexpr ResultNameEntry kResultNames[] = {PRNINFO_EACH_RESULT_CODE(PRNINFO_RESULT_NAME)};
#undef PRNINFO_RESULT_NAME

}  // namespace

const char* ResultName(int32_t result) {
    for (const ResultNameEntry& entry : kResultNames) {
        if (entry.code == result) return entry.name;
    }
    return nullptr;
}

}  // namespace prninfo::host
