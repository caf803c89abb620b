// SPDX-License-Identifier: Apache-2.0
// The command tables: a command ID in, the exact bytes to write out.
#ifndef PRNINFO_VARN_CMD_BASE_H
#define PRNINFO_VARN_CMD_BASE_H

#include <cstdint>

#include "command_status.h"

// One entry of a key/value table; a table ends with an entry whose key is 0.
struct KeyValueEntry {
    int32_t nKey;
    int32_t nValue;
};

// The value of the first entry whose key equals key, or 0 when the closing entry comes first.
int32_t LookupKeyValue(int32_t key, const KeyValueEntry* table);

// How the command tables are named: C marks a class, as everywhere in the library; Varn marks
// the base every table of the command set derives from, Qel a concrete table of that set, one per
// family of commands (CQelPrinterInformation, CQelMaintenanceCounter). A new family would be
// another CQel table.
class CVarnCmdBase {
public:
    virtual ~CVarnCmdBase() = default;
    // Copies the command's bytes to buffer and its length to *size (in: the capacity). On any
    // failure neither is changed.
    virtual int32_t GetCommand(int32_t commandId, uint8_t* buffer, uint32_t* size) const = 0;
    virtual int32_t FindValue(int32_t key, const KeyValueEntry* table) const;
};

#endif
