// SPDX-License-Identifier: Apache-2.0
#include "qel_maintenance_counter.h"

#include "command_delivery.h"
#include "direct_commands.h"

namespace {

// Turns a command ID into the six bytes 1D 67 function 00 number 00. GetCommand zeroes a local
// buffer, ComposeCommand fills it from the matching row of kCounterCommands, and DeliverCommand
// copies it out with the length found in s_aCommandSizes. The two tables must list the same IDs:
// one found only in the rows is refused as not supported, and one found only in the size table
// would go out as six zero bytes.
constexpr uint8_t kReset = kCounterFunctionReset;
constexpr uint8_t kRead = kCounterFunctionRead;
// Sums in the table must stay below 256 to fit nNumber; the largest is 128 + 70 = 198. A larger
// constant inside the braces would not compile.
constexpr uint8_t kCumulative = kCumulativeOffset;
constexpr uint32_t kCommandLength = 6;

struct CounterCommand {
    int32_t nId;
    uint8_t nFunction;
    uint8_t nNumber;  // every number sent is below 256, so the high byte is 00
};

// The 300 and 500 series overlap: 502 and 300, 505 and 304, 508 and 308 send the same bytes.
constexpr CounterCommand kCounterCommands[] = {
    {140, kReset, 20},
    {141, kReset, 21},
    {142, kReset, 50},
    {143, kReset, 70},
    {144, kRead, 20},
    {145, kRead, 21},
    {146, kRead, 50},
    {147, kRead, 70},
    {148, kRead, kCumulative + 20},
    {149, kRead, kCumulative + 21},
    {150, kRead, kCumulative + 50},
    {151, kRead, kCumulative + 70},
    {152, kReset, 22},
    {153, kRead, 22},
    {154, kRead, kCumulative + 22},
    {500, kRead, 11},
    {501, kRead, 41},
    {502, kRead, 60},
    {503, kRead, kCumulative + 11},
    {504, kRead, kCumulative + 41},
    {505, kRead, kCumulative + 60},
    {506, kReset, 11},
    {507, kReset, 41},
    {508, kReset, 60},
    {300, kRead, 60},
    {301, kRead, 61},
    {302, kRead, 62},
    {303, kRead, 63},
    {304, kRead, kCumulative + 60},
    {305, kRead, kCumulative + 61},
    {306, kRead, kCumulative + 62},
    {307, kRead, kCumulative + 63},
    {308, kReset, 60},
    {309, kReset, 61},
    {310, kReset, 62},
    {311, kReset, 63},
};

// An ID with no row leaves command untouched, so it keeps the zeros GetCommand put there.
void ComposeCommand(int32_t commandId, uint8_t* command) {
    for (const CounterCommand& entry : kCounterCommands) {
        if (entry.nId != commandId) continue;
        const uint8_t bytes[kCommandLength] = {0x1D, 0x67,          entry.nFunction,
                                               0x00, entry.nNumber, 0x00};
        for (uint32_t i = 0; i < kCommandLength; ++i) command[i] = bytes[i];
        return;
    }
}

}  // namespace

int32_t CQelMaintenanceCounter::GetCommand(int32_t commandId, uint8_t* buffer,
                                           uint32_t* size) const {
    uint8_t command[kCommandLength] = {};
    ComposeCommand(commandId, command);
    return DeliverCommand(command, LookupKeyValue(commandId, s_aCommandSizes), buffer, size);
}
