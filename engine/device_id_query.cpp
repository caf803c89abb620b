#include "printer_info_engine.h"

// Not built yet: refuses after the export's own tests, with no port traffic.
int32_t CPrinterInfoEngine::QueryDeviceId(int32_t*) {
    return RC_ERR_NOT_SUPPORTED;
}
