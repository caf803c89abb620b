// SPDX-License-Identifier: Apache-2.0
#include "table_query.h"

#include "status_map.h"

namespace {

constexpr int32_t kUsualAttemptLimit = 50;

// Walks a size table up to its entry with key 0, which ends it; a table without that entry would
// be read past its end. Being constexpr, it lets the static_assert below check the tables while
// compiling.
constexpr int32_t LongestCommand(const KeyValueEntry* sizes) {
    int32_t longest = 0;
    for (; sizes->nKey != 0; ++sizes) longest = sizes->nValue > longest ? sizes->nValue : longest;
    return longest;
}

// Room for the longest command of either table, so a command is built on the stack.
constexpr uint32_t kCommandCapacity = 8;
static_assert(LongestCommand(CQelPrinterInformation::s_aCommandSizes) <= kCommandCapacity &&
                  LongestCommand(CQelMaintenanceCounter::s_aCommandSizes) <= kCommandCapacity,
              "a table command longer than the command buffer");

// Fills in the settings both query kinds share. The query only points at the table, the sizes and
// the destinations, so these must outlive its run, and the parser has to expect the type that
// destinations really points to.
TableQuery UsualQuery(const CVarnCmdBase& table, const KeyValueEntry* sizes, int32_t commandId,
                      ReplyParser parser, void* destinations) {
    // The braces zero the other fields but leave testsPort at its default of true.
    TableQuery query{};
    query.table = &table;
    query.sizes = sizes;
    query.commandId = commandId;
    query.purges = false;
    query.noLengthCode = RC_ERR_NOT_SUPPORTED;
    query.attemptLimit = kUsualAttemptLimit;
    query.expectedLength = 0;
    query.mapsReceptionFailure = false;
    query.parser = parser;
    query.destinations = destinations;
    return query;
}

}  // namespace

TableQuery InformationQuery(const CQelPrinterInformation& table, int32_t commandId,
                            ReplyParser parser, void* destinations) {
    return UsualQuery(table, CQelPrinterInformation::s_aCommandSizes, commandId, parser,
                      destinations);
}

TableQuery CounterQuery(const CQelMaintenanceCounter& table, int32_t commandId, ReplyParser parser,
                        void* destinations) {
    TableQuery query =
        UsualQuery(table, CQelMaintenanceCounter::s_aCommandSizes, commandId, parser, destinations);
    // The one setting in which a counter query differs from an information query.
    query.purges = true;
    return query;
}

int32_t SendTableCommand(CBaseEngine& engine, const TableQuery& query) {
    // Tested first, so that with testsPort set a null port is reported before any table lookup.
    if (engine.m_pPort == nullptr && query.testsPort) return RC_ERR_PARAMETER;
    // Has to come before the send: purging afterwards could discard the reply itself. It also
    // happens for an ID that turns out to have no length.
    if (query.purges && engine.m_pPort != nullptr) engine.m_pPort->PurgeInput();

    const int32_t length = LookupKeyValue(query.commandId, query.sizes);
    if (length == 0) return query.noLengthCode;
    uint8_t command[kCommandCapacity] = {};
    // A length beyond the buffer (no table has one) gets the builder's too-small answer.
    uint32_t size = static_cast<uint32_t>(length) <= kCommandCapacity
                        ? static_cast<uint32_t>(length)
                        : kCommandCapacity;
    // size goes in as the room offered to the builder, and whatever it holds afterwards is the
    // number of bytes sent.
    const int32_t status = query.table->GetCommand(query.commandId, command, &size);
    if (status != CMD_OK) return MapCommandStatus(status);

    uint32_t written = 0;
    return engine.SendCommand(command, size, &written);
}

int32_t ReceiveAndParse(CBaseEngine& engine, const TableQuery& query) {
    const int32_t received = engine.ReceiveResponse(query.attemptLimit, query.expectedLength);
    if (received != RC_SUCCESS) {
        // A reception code is looked up as if it were a command status, so one outside 0 to 9
        // comes back as RC_ERR_UNKNOWN.
        return query.mapsReceptionFailure ? MapCommandStatus(received) : received;
    }
    // The parser reads the engine's own response buffer in place, with no copy made here.
    const int32_t status = query.parser(
        engine.m_pResponse, static_cast<int32_t>(engine.m_nResponseLen), query.destinations);
    return status == CMD_OK ? RC_SUCCESS : MapCommandStatus(status);
}

// A failed send returns at once, so no attempts are spent waiting for a reply to a command that
// did not go out.
int32_t RunTableQuery(CBaseEngine& engine, const TableQuery& query) {
    const int32_t sent = SendTableCommand(engine, query);
    return sent == RC_SUCCESS ? ReceiveAndParse(engine, query) : sent;
}
