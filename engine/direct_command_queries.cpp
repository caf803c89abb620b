// SPDX-License-Identifier: Apache-2.0
// The direct commands: a caller's selector or counter number instead of a table's command ID.
#include "command/byte_array.h"
#include "command/direct_commands.h"
#include "command/reply_parsers.h"
#include "printer_info_engine.h"
#include "status_map.h"

namespace {

constexpr int32_t kInfoAttemptLimit = 50;
// A counter read may take the printer a while: up to about 30 s of polling.
constexpr int32_t kCounterAttemptLimit = 300;
constexpr uint8_t kCumulativeFlag = 1;

uint16_t DirectCounterNumber(uint32_t number, uint32_t cumulative) {
    const bool wantsCumulative = (cumulative & 0xFF) == kCumulativeFlag;
    return static_cast<uint16_t>(wantsCumulative ? number + kCumulativeOffset : number);
}

int32_t SendBuilt(CBaseEngine& engine, const ByteArray& command) {
    uint32_t written = 0;
    return engine.SendCommand(command.Data(), command.Size(), &written);
}

}  // namespace

int32_t CPrinterInfoEngine::QueryPrinterInfoDirect(uint32_t selector, uint8_t* buffer,
                                                   uint32_t bufferSize, uint32_t* length) {
    if (m_pPort == nullptr) return RC_ERR_PARAMETER;
    ByteArray command;
    if (!BuildPrinterInfoCommand(static_cast<uint8_t>(selector & 0xFF), &command)) {
        return RC_ERR_MEMORY;
    }
    const int32_t sent = SendBuilt(*this, command);
    if (sent != RC_SUCCESS) return sent;
    const int32_t received = ReceiveResponse(kInfoAttemptLimit, 0);
    if (received != RC_SUCCESS) return received;

    ByteArray data;
    const int32_t status = ExtractPrinterInfoReply(m_pResponse, m_nResponseLen, selector, &data);
    if (status != CMD_OK) return MapCommandStatus(status);
    // The length goes out first, so a caller can ask once with no buffer to learn it.
    if (length != nullptr) *length = data.Size();
    if (buffer == nullptr || bufferSize == 0 || data.Size() > bufferSize) {
        return RC_ERR_BUFFER_SIZE;
    }
    if (data.Size() > 0) CopyBounded(buffer, bufferSize, data.Data(), data.Size());
    return RC_SUCCESS;
}

int32_t CPrinterInfoEngine::ReadCounterDirect(uint32_t number, uint32_t cumulative,
                                              uint32_t* value) {
    if (m_pPort == nullptr || value == nullptr) return RC_ERR_PARAMETER;
    *value = 0;
    ByteArray command;
    // Nothing has gone to the port yet, so the bracket is not opened.
    if (!BuildCounterCommand(kCounterFunctionRead, DirectCounterNumber(number, cumulative),
                             &command)) {
        return RC_ERR_MEMORY;
    }
    m_pPort->BeginExchange();
    const int32_t sent = SendBuilt(*this, command);
    if (sent != RC_SUCCESS) {
        m_pPort->EndExchange();
        return sent;
    }
    const int32_t received = ReceiveResponse(kCounterAttemptLimit, 0);
    // Closed before the parse: the port is free again as soon as the reply is in.
    m_pPort->EndExchange();
    if (received != RC_SUCCESS) return received;
    return ParseDirectCounterReply(m_pResponse, m_nResponseLen, value);
}

int32_t CPrinterInfoEngine::ResetCounterDirect(uint32_t number) {
    if (m_pPort == nullptr) return RC_ERR_PARAMETER;
    ByteArray command;
    if (!BuildCounterCommand(kCounterFunctionReset, static_cast<uint16_t>(number), &command)) {
        return RC_ERR_MEMORY;
    }
    return SendBuilt(*this, command);
}
