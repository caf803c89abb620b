// SPDX-License-Identifier: Apache-2.0
// The printer's numeric identifier: one byte, or, when that byte is 1, a decimal number asked for
// with a second command.
#include "command/reply_parsers.h"
#include "printer_info_engine.h"
#include "table_query.h"

namespace {

// Asks the printer for its identifier through the information table and stores it as one number.
// Only the first byte of the first reply counts: a 1 leads to a second command whose reply is
// parsed in full, any other byte is itself the result. Both commands go through one step function,
// so they share the purge, the attempt limit and the progress points 0 and 50.
constexpr int32_t kDeviceIdCommand = 130;
constexpr int32_t kDeviceIdNumberCommand = 132;
// ReceiveResponse stops once its count passes the limit, so 15 allows 16 reads with 15 pauses of
// 100 ms between them.
constexpr int32_t kDeviceIdAttemptLimit = 15;
constexpr uint32_t kOneByteExpected = 1;
constexpr uint32_t kAsksForNumber = 1;
constexpr int32_t kStartProgress = 0;
constexpr int32_t kSentProgress = 50;
constexpr int32_t kEndProgress = 100;

// Widens the first byte to 32 bits and ignores the rest, so the answer lies between 0 and 255.
int32_t ReadFirstByte(const uint8_t* reply, int32_t length, void* destination) {
    if (reply == nullptr || destination == nullptr) return CMD_ERR_PARAMETER;
    if (length < 1) return CMD_ERR_RESPONSE;
    *static_cast<uint32_t*>(destination) = reply[0];
    return CMD_OK;
}

int32_t ParseDeviceIdInto(const uint8_t* reply, int32_t length, void* destination) {
    return ParseDeviceIdReply(reply, length, static_cast<int32_t*>(destination));
}

TableQuery DeviceIdQuery(const CQelPrinterInformation& table, int32_t commandId,
                         uint32_t expectedLength, ReplyParser parser, void* destination) {
    TableQuery query = InformationQuery(table, commandId, parser, destination);
    query.purges = true;
    query.attemptLimit = kDeviceIdAttemptLimit;
    query.expectedLength = expectedLength;
    return query;
}

}  // namespace

int32_t CPrinterInfoEngine::QueryDeviceId(int32_t* deviceId) {
    if (deviceId == nullptr || m_pPort == nullptr) return RC_ERR_PARAMETER;
    // Kept apart from *deviceId, so a failed first step leaves the caller's value untouched.
    uint32_t answer = 0;
    const int32_t first = RunDeviceIdStep(
        DeviceIdQuery(m_InfoCommands, kDeviceIdCommand, kOneByteExpected, ReadFirstByte, &answer));
    if (first != RC_SUCCESS) return first;

    if (answer == kAsksForNumber) {
        // The second step starts its own progress: a callback sees 0, 50, 0, 50, 100 and the final
        // 100 below.
        const int32_t number = QueryDeviceIdNumber(deviceId);
        if (number != RC_SUCCESS) return number;
    } else {
        *deviceId = static_cast<int32_t>(answer);
    }
    ReportProgress(kEndProgress);
    return RC_SUCCESS;
}

int32_t CPrinterInfoEngine::QueryDeviceIdNumber(int32_t* deviceId) {
    if (deviceId == nullptr || m_pPort == nullptr) return RC_ERR_PARAMETER;
    const int32_t result = RunDeviceIdStep(
        DeviceIdQuery(m_InfoCommands, kDeviceIdNumberCommand, 0, ParseDeviceIdInto, deviceId));
    if (result != RC_SUCCESS) return result;
    ReportProgress(kEndProgress);
    return RC_SUCCESS;
}

// Both steps report alike: 0 before the command, 50 once it is sent.
int32_t CPrinterInfoEngine::RunDeviceIdStep(const TableQuery& query) {
    ReportProgress(kStartProgress);
    const int32_t sent = SendTableCommand(*this, query);
    if (sent != RC_SUCCESS) return sent;
    ReportProgress(kSentProgress);
    return ReceiveAndParse(*this, query);
}
