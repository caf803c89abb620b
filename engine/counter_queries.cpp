// SPDX-License-Identifier: Apache-2.0
// The counters known by name: single reads and resets through the counter table, and the record
// query that reads a selection of current/cumulative pairs.
#include "command/reply_parsers.h"
#include "printer_info_engine.h"
#include "table_query.h"

namespace {

int32_t ParseCounterInto(const uint8_t* reply, int32_t length, void* value) {
    return ParseCounterReply(reply, length, static_cast<uint32_t*>(value));
}

using CounterField = uint32_t MaintenanceCounterRecord::*;

struct CounterRow {
    uint32_t mask;
    int32_t currentId;
    CounterField current;
    int32_t cumulativeId;
    CounterField cumulative;
    int32_t progress;
};

using R = MaintenanceCounterRecord;

// In the order the rows are read. Bits 20 and 27 share their fields, so with both set the second
// numbering's values are the ones left in the record.
constexpr CounterRow kCounterRows[] = {
    {MCF_MACHINE_LINE_FEED, 153, &R::nMachineLineFeed, 154, &R::nMachineLineFeedCumulative, 8},
    {MCF_LINE_FEED, 144, &R::nLineFeed, 148, &R::nLineFeedCumulative, 16},
    {MCF_AUTO_CUT, 146, &R::nAutoCut, 150, &R::nAutoCutCumulative, 24},
    {MCF_HEAD_ENERGIZATION, 145, &R::nHeadEnergization, 149, &R::nHeadEnergizationCumulative, 32},
    {MCF_PRODUCT_ACTIVE_TIME, 147, &R::nProductActiveTime, 151, &R::nProductActiveTimeCumulative,
     40},
    {MCF_FRONT_SLIP_CHAR, 500, &R::nFrontSlipChar, 503, &R::nFrontSlipCharCumulative, 48},
    {MCF_BACK_SLIP_CHAR, 501, &R::nBackSlipChar, 504, &R::nBackSlipCharCumulative, 56},
    {MCF_READ_MICR, 502, &R::nReadMicr, 505, &R::nReadMicrCumulative, 64},
    {MCF_ASF, 300, &R::nASF, 304, &R::nASFCumulative, 72},
    {MCF_CHECK_SCAN, 301, &R::nCheckScan, 305, &R::nCheckScanCumulative, 80},
    {MCF_CARD_SCAN, 302, &R::nCardScan, 306, &R::nCardScanCumulative, 88},
    {MCF_READ_MICR_ORVIK, 303, &R::nReadMicr, 307, &R::nReadMicrCumulative, 100},
};

constexpr int32_t kRecordStartProgress = 0;

// The current value first; a failure ends the pair before the cumulative read.
int32_t ReadCounterPair(CPrinterInfoEngine& engine, const CounterRow& row,
                        MaintenanceCounterRecord* record) {
    const int32_t current = engine.ReadCounter(row.currentId, &(record->*row.current));
    if (current != RC_SUCCESS) return current;
    return engine.ReadCounter(row.cumulativeId, &(record->*row.cumulative));
}

}  // namespace

int32_t CPrinterInfoEngine::ReadCounter(int32_t commandId, uint32_t* value) {
    if (value == nullptr) return RC_ERR_PARAMETER;
    TableQuery query = CounterQuery(m_CounterCommands, commandId, ParseCounterInto, value);
    // A null port is refused by the send, after the purge has been skipped.
    query.testsPort = false;
    return RunTableQuery(*this, query);
}

int32_t CPrinterInfoEngine::ResetCounter(int32_t commandId) {
    // A reset is only sent: no reply is awaited, and the held one stays.
    return SendTableCommand(*this,
                            CounterQuery(m_CounterCommands, commandId, ParseCounterInto, nullptr));
}

int32_t CPrinterInfoEngine::QueryCounterRecord(MaintenanceCounterRecord* record) {
    if (record == nullptr || m_pPort == nullptr) return RC_ERR_PARAMETER;
    ReportProgress(kRecordStartProgress);
    for (const CounterRow& row : kCounterRows) {
        if ((record->nRequestFlags & row.mask) != 0) {
            const int32_t result = ReadCounterPair(*this, row, record);
            if (result != RC_SUCCESS) return result;
        }
        ReportProgress(row.progress);
    }
    return RC_SUCCESS;
}
