// SPDX-License-Identifier: Apache-2.0
#include "qel_printer_information.h"

#include "command_delivery.h"

namespace {

constexpr uint8_t kInfoRequest[] = {0x1D, 0x49};
// ID 121 is the one command of the family that is not an information request.
constexpr int32_t kCommand121Id = 121;
constexpr uint8_t kCommand121[] = {0x10, 0x14, 0x12, 0x00, 0x03};
constexpr uint32_t kLongestCommand = sizeof kCommand121;

// Command ID -> n of the request 1D 49 n. 128 and 133 send the same bytes on purpose: their
// replies are read differently.
constexpr KeyValueEntry kSelectors[] = {{120, 0x44}, {122, 0x42}, {123, 0x41}, {124, 0x45},
                                        {125, 0x72}, {126, 0x6F}, {127, 0x43}, {128, 0x70},
                                        {129, 0x21}, {130, 0x01}, {131, 0x74}, {132, 0x24},
                                        {133, 0x70}, {134, 0x60}, {135, 0x6E}, {0, 0}};

void ComposeCommand(int32_t commandId, uint8_t* command) {
    if (commandId == kCommand121Id) {
        for (uint32_t i = 0; i < sizeof kCommand121; ++i) command[i] = kCommand121[i];
        return;
    }
    command[0] = kInfoRequest[0];
    command[1] = kInfoRequest[1];
    command[2] = static_cast<uint8_t>(LookupKeyValue(commandId, kSelectors));
}

}  // namespace

int32_t CQelPrinterInformation::GetCommand(int32_t commandId, uint8_t* buffer,
                                           uint32_t* size) const {
    uint8_t command[kLongestCommand] = {};
    ComposeCommand(commandId, command);
    return DeliverCommand(command, LookupKeyValue(commandId, s_aCommandSizes), buffer, size);
}
