// SPDX-License-Identifier: Apache-2.0
#ifndef PRNINFO_QEL_PRINTER_INFORMATION_H
#define PRNINFO_QEL_PRINTER_INFORMATION_H

#include "varn_cmd_base.h"

// Identity and configuration queries, command IDs 120 to 135. Qel: a concrete table of the
// command set whose base is CVarnCmdBase (C: a class).
class CQelPrinterInformation : public CVarnCmdBase {
public:
    // Defined in the class so that every file reading it sees one and the same compile-time
    // constant, never a table filled at load.
    static constexpr KeyValueEntry s_aCommandSizes[] = {
        {120, 3}, {121, 5}, {122, 3}, {123, 3}, {124, 3}, {125, 3}, {126, 3}, {127, 3}, {128, 3},
        {129, 3}, {130, 3}, {131, 3}, {132, 3}, {133, 3}, {134, 3}, {135, 3}, {0, 0}};
    int32_t GetCommand(int32_t commandId, uint8_t* buffer, uint32_t* size) const override;
};

#endif
