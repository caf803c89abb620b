// SPDX-License-Identifier: Apache-2.0
#ifndef PRNINFO_QEL_MAINTENANCE_COUNTER_H
#define PRNINFO_QEL_MAINTENANCE_COUNTER_H

#include "varn_cmd_base.h"

// Maintenance-counter reads and resets, command IDs 140-154, 500-508 and 300-311. Qel: a concrete
// table of the command set whose base is CVarnCmdBase (C: a class).
class CQelMaintenanceCounter : public CVarnCmdBase {
public:
    // Defined in the class so that every file reading it sees one and the same compile-time
    // constant, never a table filled at load.
    static constexpr KeyValueEntry s_aCommandSizes[] = {
        {140, 6}, {141, 6}, {142, 6}, {143, 6}, {144, 6}, {145, 6}, {146, 6}, {147, 6},
        {148, 6}, {149, 6}, {150, 6}, {151, 6}, {152, 6}, {153, 6}, {154, 6}, {500, 6},
        {501, 6}, {502, 6}, {503, 6}, {504, 6}, {505, 6}, {506, 6}, {507, 6}, {508, 6},
        {300, 6}, {301, 6}, {302, 6}, {303, 6}, {304, 6}, {305, 6}, {306, 6}, {307, 6},
        {308, 6}, {309, 6}, {310, 6}, {311, 6}, {0, 0}};
    int32_t GetCommand(int32_t commandId, uint8_t* buffer, uint32_t* size) const override;
};

#endif
