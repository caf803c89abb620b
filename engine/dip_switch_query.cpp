#include "dip_sw_engine.h"
#include "printer_info_engine.h"

// Not built yet: refuses after the export's own tests, with no port traffic.
int32_t CPrinterInfoEngine::QueryDipSwitchValue(uint16_t*, uint16_t*, int32_t) {
    return RC_ERR_NOT_SUPPORTED;
}
