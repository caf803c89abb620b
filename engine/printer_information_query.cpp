// SPDX-License-Identifier: Apache-2.0
// The printer-information record: the steps its request bits select, in their fixed order, with
// progress between them, and the flag and number steps that only this record asks for.
#include "command/reply_parsers.h"
#include "printer_info_engine.h"
#include "table_query.h"

namespace {

// The number is optional: the printer gets one short chance to answer.
constexpr int32_t kNumberAttemptLimit = 1;

// The same command as kStatusFlagCommand below; the two steps differ in the parser that reads the
// reply.
constexpr int32_t kStatusFlagsCommand = 129;
constexpr int32_t kNumericInfoCommand = 131;
constexpr int32_t kFlagPairCommand = 133;
constexpr int32_t kSingleFlagCommand = 134;
constexpr int32_t kStatusFlagCommand = 129;
constexpr int32_t kPaperInfoCommand = 135;

// One reply serves all three flags, so any one of these bits is enough to run the step.
constexpr uint32_t kStatusFlagsBits = PIF_STATUS_FLAGS_8 | PIF_STATUS_FLAGS_9 | PIF_STATUS_FLAGS_12;

constexpr int32_t kStartProgress = 0;
constexpr int32_t kNameProgress = 14;
constexpr int32_t kDipSwitchProgress = 84;
constexpr int32_t kEndProgress = 100;

struct TextStep {
    uint32_t mask;
    int32_t commandId;
    int32_t progress;  // reported after the step, whether it ran or not
};

// The order here is the order of sending. Each ID needs an entry in TextSlot's table, or the
// request ends with RC_ERR_NOT_SUPPORTED, and the progress values have to rise from 14 towards 84.
constexpr TextStep kTextSteps[] = {
    {PIF_MAKER_NAME, 122, 28},
    {PIF_SERIAL_NUMBER, 120, 42},
    {PIF_FIRMWARE_VERSION, 123, 56},
    {PIF_ADDITIONAL_FONTS, 124, 70},
};

// A query carries a single void* destination, so steps with several results pass a small struct of
// pointers. It lives on the calling method's stack and has to last until the query returns.
struct FlagTriple {
    uint32_t* first;
    uint32_t* second;
    uint32_t* third;
};

struct FlagPair {
    uint32_t* first;
    uint32_t* second;
};

struct PaperFields {
    int32_t* width;
    int32_t* resolution;
};

// The cast is unchecked: this parser must be paired with a FlagTriple, as QueryStatusFlags does.
// The other adapters here depend on their own destination type in the same way.
int32_t ParseStatusFlagsInto(const uint8_t* reply, int32_t length, void* destinations) {
    const FlagTriple* flags = static_cast<const FlagTriple*>(destinations);
    return ParseStatusFlags(reply, length, flags->first, flags->second, flags->third);
}

int32_t ParseNumberInto(const uint8_t* reply, int32_t length, void* destination) {
    return ParseNumberReply(reply, length, static_cast<int32_t*>(destination));
}

int32_t ParseFlagPairInto(const uint8_t* reply, int32_t length, void* destinations) {
    const FlagPair* flags = static_cast<const FlagPair*>(destinations);
    return ParseFlagPair(reply, length, flags->first, flags->second);
}

int32_t ParseSingleFlagInto(const uint8_t* reply, int32_t length, void* destination) {
    return ParseSingleFlag(reply, length, static_cast<uint32_t*>(destination));
}

int32_t ParseStatusFlagInto(const uint8_t* reply, int32_t length, void* destination) {
    return ParseStatusFlag(reply, length, static_cast<uint32_t*>(destination));
}

int32_t ParsePaperInfoInto(const uint8_t* reply, int32_t length, void* destinations) {
    const PaperFields* paper = static_cast<const PaperFields*>(destinations);
    return ParsePaperInfo(reply, length, paper->width, paper->resolution);
}

// The flag steps purge first, and report any failed reception as unknown.
int32_t RunFlagQuery(CPrinterInfoEngine& engine, int32_t commandId, ReplyParser parser,
                     void* destinations) {
    TableQuery query = InformationQuery(engine.m_InfoCommands, commandId, parser, destinations);
    query.purges = true;
    query.mapsReceptionFailure = true;
    return RunTableQuery(engine, query);
}

// True when at least one of the bits is set, not all of them: with kStatusFlagsBits,
// PIF_STATUS_FLAGS_9 alone is enough.
bool Requested(const PrinterInformationRecord* record, uint32_t bits) {
    return (record->nRequestFlags & bits) != 0;
}

}  // namespace

int32_t CPrinterInfoEngine::QueryStatusFlags(uint32_t* first, uint32_t* second, uint32_t* third) {
    FlagTriple flags{first, second, third};
    return RunFlagQuery(*this, kStatusFlagsCommand, ParseStatusFlagsInto, &flags);
}

// Turns every failure into the number 0, so a 0 may mean either an answer of 0 or no usable
// answer. Having no result to return, it cannot end the request.
void CPrinterInfoEngine::QueryNumericInfo() {
    TableQuery query =
        InformationQuery(m_InfoCommands, kNumericInfoCommand, ParseNumberInto, &m_nNumericInfo);
    // By ReceiveResponse's count, a limit of 1 means at most two reads with one pause of 100 ms
    // between them.
    query.attemptLimit = kNumberAttemptLimit;
    if (RunTableQuery(*this, query) != RC_SUCCESS) m_nNumericInfo = 0;
}

int32_t CPrinterInfoEngine::QueryFlagPair(uint32_t* first, uint32_t* second) {
    FlagPair flags{first, second};
    return RunFlagQuery(*this, kFlagPairCommand, ParseFlagPairInto, &flags);
}

int32_t CPrinterInfoEngine::QuerySingleFlag(uint32_t* flag) {
    return RunFlagQuery(*this, kSingleFlagCommand, ParseSingleFlagInto, flag);
}

int32_t CPrinterInfoEngine::QueryStatusFlag(uint32_t* flag) {
    return RunFlagQuery(*this, kStatusFlagCommand, ParseStatusFlagInto, flag);
}

int32_t CPrinterInfoEngine::QueryPaperInfo(int32_t* paperWidth, int32_t* resolution) {
    PaperFields paper{paperWidth, resolution};
    return RunFlagQuery(*this, kPaperInfoCommand, ParsePaperInfoInto, &paper);
}

// Runs the texts, then the DIP switches, then the flags; the first failure that is passed on skips
// the rest and the final 100. Only the texts and the number wait in the engine. The other steps
// get pointers into the record itself, so a request that fails late may already have changed some
// of its fields.
int32_t CPrinterInfoEngine::QueryPrinterInformation(PrinterInformationRecord* record,
                                                    int32_t dipSwitchSelector) {
    if (record == nullptr || m_pPort == nullptr) return RC_ERR_PARAMETER;
    // Makes a text that is not requested come out null instead of left from an earlier request.
    // Text pointers in a record filled before by this engine become invalid here.
    ReleaseInfoCache();
    ReportProgress(kStartProgress);
    m_pPort->PurgeInput();

    int32_t result = QueryRecordTexts(record);
    if (result != RC_SUCCESS) return result;
    if (Requested(record, PIF_DIP_SWITCH)) {
        // This call reports 0 and 100 of its own, so a callback sees 70, 0, 100, 84 around a
        // successful DIP-switch step.
        result = QueryDipSwitchValue(&record->nDipSwitch1, &record->nDipSwitch2, dipSwitchSelector);
        if (result != RC_SUCCESS) return result;
    }
    ReportProgress(kDipSwitchProgress);
    result = QueryRecordFlags(record);
    if (result != RC_SUCCESS) return result;

    // Handed out only now, so a request that fails leaves the caller's pointers as they were.
    record->pszSerialNumber = m_pszSerialNumber;
    // The record borrows these pointers: the engine still owns the arrays, and the caller must
    // neither free them nor use them after the next cache release.
    record->pszPrinterName = m_pszPrinterName;
    record->pszMakerName = m_pszMakerName;
    record->pszFirmwareVersion = m_pszFirmwareVersion;
    record->pszAdditionalFonts = m_pszAdditionalFonts;
    // Copied even when the number was not requested; it is then what the engine last held, 0 if no
    // numeric step has run.
    record->nNumericInfo = m_nNumericInfo;
    ReportProgress(kEndProgress);
    return RC_SUCCESS;
}

// The name and the four printer texts, each followed by its progress point, run or not.
int32_t CPrinterInfoEngine::QueryRecordTexts(const PrinterInformationRecord* record) {
    // The name comes from the port's own function, not from a printer command, which is why it has
    // no row in kTextSteps.
    if (Requested(record, PIF_PRINTER_NAME)) {
        const int32_t result = QueryPrinterName();
        if (result != RC_SUCCESS) return result;
    }
    ReportProgress(kNameProgress);
    // With only the firmware version requested, a callback still sees 14, 28, 42, 56, 70, and the
    // one exchange falls between 42 and 56.
    for (const TextStep& step : kTextSteps) {
        if (Requested(record, step.mask)) {
            const int32_t result = QueryInfoText(step.commandId);
            if (result != RC_SUCCESS) return result;
        }
        ReportProgress(step.progress);
    }
    return RC_SUCCESS;
}

// No progress between the flag steps; of them, only the number never ends the request.
int32_t CPrinterInfoEngine::QueryRecordFlags(PrinterInformationRecord* record) {
    int32_t result = RC_SUCCESS;
    if (Requested(record, kStatusFlagsBits)) {
        result =
            QueryStatusFlags(&record->nStatusFlag1, &record->nStatusFlag2, &record->nStatusFlag3);
        if (result != RC_SUCCESS) return result;
    }
    if (Requested(record, PIF_NUMERIC_INFO)) QueryNumericInfo();
    if (Requested(record, PIF_FLAG_PAIR)) {
        result = QueryFlagPair(&record->nPairFlag1, &record->nPairFlag2);
        if (result != RC_SUCCESS) return result;
    }
    if (Requested(record, PIF_SINGLE_FLAG)) {
        result = QuerySingleFlag(&record->nSingleFlag);
        if (result != RC_SUCCESS) return result;
        // Copied only after a successful read, so a failed step leaves the copy as it was.
        record->nSingleFlagCopy = record->nSingleFlag;
    }
    // When status flags 1 to 3 were requested as well, command 129 goes out a second time.
    if (Requested(record, PIF_STATUS_FLAG_4)) {
        result = QueryStatusFlag(&record->nStatusFlag4);
        if (result != RC_SUCCESS) return result;
    }
    if (Requested(record, PIF_PAPER_INFO)) {
        result = QueryPaperInfo(&record->nPaperWidth, &record->nResolution);
    }
    // Either the paper step's own result or RC_SUCCESS, because every earlier failure that counts
    // has already returned.
    return result;
}
