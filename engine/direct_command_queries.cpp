#include "printer_info_engine.h"

// Not built yet: refuses after the export's own tests, with no port traffic.
int32_t CPrinterInfoEngine::QueryPrinterInfoDirect(uint32_t, uint8_t*, uint32_t, uint32_t*) {
    return RC_ERR_NOT_SUPPORTED;
}
int32_t CPrinterInfoEngine::ReadCounterDirect(uint32_t, uint32_t, uint32_t*) {
    return RC_ERR_NOT_SUPPORTED;
}
int32_t CPrinterInfoEngine::ResetCounterDirect(uint32_t) {
    return RC_ERR_NOT_SUPPORTED;
}
