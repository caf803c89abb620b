#include "qel_maintenance_counter.h"

const KeyValueEntry CQelMaintenanceCounter::s_aCommandSizes[] = {{0, 0}};
int32_t CQelMaintenanceCounter::GetCommand(int32_t, uint8_t*, uint32_t*) const {
    return CMD_ERR_NOT_SUPPORTED;
}
