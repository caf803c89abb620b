// SPDX-License-Identifier: Apache-2.0
// The two DIP-switch words, read over the handle's port by an engine of their own.
#include "command/reply_parsers.h"
#include "dip_sw_engine.h"
#include "printer_info_engine.h"
#include "table_query.h"

namespace {

constexpr int32_t kDipSwitchCommand = 126;
constexpr int32_t kAlternateDipSwitchCommand = 128;
constexpr int32_t kStartProgress = 0;
constexpr int32_t kEndProgress = 100;

struct DipSwitchWords {
    uint16_t* first;
    uint16_t* second;
};

int32_t ParseDipSwitchInto(const uint8_t* reply, int32_t length, void* destinations) {
    const DipSwitchWords* words = static_cast<const DipSwitchWords*>(destinations);
    return ParseDipSwitchReply(reply, length, words->first, words->second);
}

}  // namespace

int32_t CDipSWEngine::QueryDipSwitch(uint16_t* first, uint16_t* second, int32_t selector) {
    if (first == nullptr || second == nullptr) return RC_ERR_PARAMETER;
    DipSwitchWords words{first, second};
    const int32_t commandId = selector != 0 ? kAlternateDipSwitchCommand : kDipSwitchCommand;
    TableQuery query = InformationQuery(m_InfoCommands, commandId, ParseDipSwitchInto, &words);
    query.noLengthCode = RC_ERR_COMMAND;
    return RunTableQuery(*this, query);
}

// The exchange runs on a local engine, so the handle's own reply stays as it was.
int32_t CPrinterInfoEngine::QueryDipSwitchValue(uint16_t* first, uint16_t* second,
                                                int32_t selector) {
    if (first == nullptr || second == nullptr || m_pPort == nullptr) return RC_ERR_PARAMETER;
    ReportProgress(kStartProgress);
    // A local object, built without an allocation and gone on every way out of the scope, also
    // when a host callback or port throws; it goes after the last progress report.
    CDipSWEngine local(m_pPort);
    const int32_t result = local.QueryDipSwitch(first, second, selector);
    ReportProgress(kEndProgress);
    return result;
}
