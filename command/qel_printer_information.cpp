#include "qel_printer_information.h"

const KeyValueEntry CQelPrinterInformation::s_aCommandSizes[] = {{0, 0}};
int32_t CQelPrinterInformation::GetCommand(int32_t, uint8_t*, uint32_t*) const {
    return CMD_ERR_NOT_SUPPORTED;
}
