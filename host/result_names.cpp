#include "result_names.h"

#include "result_codes.h"

namespace prninfo::host {
namespace {

struct ResultNameEntry {
    int32_t code;
    const char* name;
};

#define PRNINFO_RESULT(name) \
    { name, #name }
constexpr ResultNameEntry kResultNames[] = {
    PRNINFO_RESULT(RC_SUCCESS),           PRNINFO_RESULT(RC_ERR_UNKNOWN),
    PRNINFO_RESULT(RC_ERR_PARAMETER),     PRNINFO_RESULT(RC_ERR_COMMAND),
    PRNINFO_RESULT(RC_ERR_NOT_SUPPORTED), PRNINFO_RESULT(RC_ERR_INTERNAL_8),
    PRNINFO_RESULT(RC_ERR_RESPONSE),      PRNINFO_RESULT(RC_ERR_PORT_DEVICE),
    PRNINFO_RESULT(RC_ERR_PORT_BUSY),     PRNINFO_RESULT(RC_ERR_NO_RESPONSE),
    PRNINFO_RESULT(RC_ERR_PORT_OFFLINE),  PRNINFO_RESULT(RC_ERR_PORT_IO),
    PRNINFO_RESULT(RC_ERR_MEMORY),        PRNINFO_RESULT(RC_ERR_INTERNAL_7),
    PRNINFO_RESULT(RC_ERR_BUFFER_SIZE),   PRNINFO_RESULT(RC_ERR_INTERNAL_5),
};
#undef PRNINFO_RESULT

}  // namespace

const char* ResultName(int32_t result) {
    for (const ResultNameEntry& entry : kResultNames) {
        if (entry.code == result) return entry.name;
    }
    return nullptr;
}

}  // namespace prninfo::host
