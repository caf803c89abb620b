#ifndef PRNINFO_QEL_PRINTER_INFORMATION_H
#define PRNINFO_QEL_PRINTER_INFORMATION_H

#include "varn_cmd_base.h"

// Identity and configuration queries, command IDs 120 to 135.
class CQelPrinterInformation : public CVarnCmdBase {
public:
    static const KeyValueEntry s_aCommandSizes[];
    int32_t GetCommand(int32_t commandId, uint8_t* buffer, uint32_t* size) const override;
};

#endif
