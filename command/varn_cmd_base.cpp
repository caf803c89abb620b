// SPDX-License-Identifier: Apache-2.0
#include "varn_cmd_base.h"

// Scans a key/value table in order and relies on the closing key 0 to stop; a null table gives 0.
int32_t LookupKeyValue(int32_t key, const KeyValueEntry* table) {
    if (table == nullptr) return 0;
    for (const KeyValueEntry* entry = table; entry->nKey != 0; ++entry) {
        if (entry->nKey == key) return entry->nValue;
    }
    return 0;
}

int32_t CVarnCmdBase::FindValue(int32_t key, const KeyValueEntry* table) const {
    return LookupKeyValue(key, table);
}
