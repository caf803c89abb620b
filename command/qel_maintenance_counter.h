#ifndef PRNINFO_QEL_MAINTENANCE_COUNTER_H
#define PRNINFO_QEL_MAINTENANCE_COUNTER_H

#include "varn_cmd_base.h"

// Maintenance-counter reads and resets, command IDs 140-154, 500-508 and 300-311.
class CQelMaintenanceCounter : public CVarnCmdBase {
public:
    static const KeyValueEntry s_aCommandSizes[];
    int32_t GetCommand(int32_t commandId, uint8_t* buffer, uint32_t* size) const override;
};

#endif
