#include "printer_info_engine.h"

// Not built yet: refuses after the export's own tests, with no port traffic.
int32_t CPrinterInfoEngine::QueryPrinterNameInto(char*, int32_t) {
    return RC_ERR_NOT_SUPPORTED;
}
int32_t CPrinterInfoEngine::QueryFirmwareVersionInto(char*, int32_t) {
    return RC_ERR_NOT_SUPPORTED;
}
