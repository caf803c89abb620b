// SPDX-License-Identifier: Apache-2.0
// The steps every exchange of a table command runs: build the command from a command table, send
// it, gather the reply, parse it, and turn the outcome into a result code.
#ifndef PRNINFO_TABLE_QUERY_H
#define PRNINFO_TABLE_QUERY_H

#include <cstdint>

#include "base_engine.h"
#include "command/qel_maintenance_counter.h"
#include "command/qel_printer_information.h"
#include "command/varn_cmd_base.h"

// Reads a reply into the run's destinations; returns an internal status.
using ReplyParser = int32_t (*)(const uint8_t* reply, int32_t length, void* destinations);

struct TableQuery {
    const CVarnCmdBase* table;
    const KeyValueEntry* sizes;  // the table class's s_aCommandSizes
    int32_t commandId;
    bool purges;           // PurgeInput before the command is built
    int32_t noLengthCode;  // returned when the ID has no length in the table
    int32_t attemptLimit;  // the two arguments of ReceiveResponse
    uint32_t expectedLength;
    bool mapsReceptionFailure;  // a failed reception becomes MapCommandStatus of its code
    ReplyParser parser;
    void* destinations;
    bool testsPort = true;  // false: a null port skips the purge and the send refuses instead
};

// The settings most printer-information exchanges use: no purge, -9995 without a length, 50
// attempts, no expected length, a failed reception returned unchanged. Callers change the rest.
TableQuery InformationQuery(const CQelPrinterInformation& table, int32_t commandId,
                            ReplyParser parser, void* destinations);
// A counter exchange: purged first, otherwise as above.
TableQuery CounterQuery(const CQelMaintenanceCounter& table, int32_t commandId, ReplyParser parser,
                        void* destinations);

// Looks the command up, builds and sends it. The command buffer is released before returning.
int32_t SendTableCommand(CBaseEngine& engine, const TableQuery& query);
// Gathers the reply and runs the query's parser over it.
int32_t ReceiveAndParse(CBaseEngine& engine, const TableQuery& query);
// Both, in order.
int32_t RunTableQuery(CBaseEngine& engine, const TableQuery& query);

#endif
