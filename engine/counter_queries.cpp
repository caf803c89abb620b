#include "printer_info_engine.h"

// Not built yet: refuses after the export's own tests, with no port traffic.
int32_t CPrinterInfoEngine::ReadCounter(int32_t, uint32_t*) {
    return RC_ERR_NOT_SUPPORTED;
}
int32_t CPrinterInfoEngine::ResetCounter(int32_t) {
    return RC_ERR_NOT_SUPPORTED;
}
int32_t CPrinterInfoEngine::QueryCounterRecord(MaintenanceCounterRecord*) {
    return RC_ERR_NOT_SUPPORTED;
}
