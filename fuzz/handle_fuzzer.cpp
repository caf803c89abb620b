// SPDX-License-Identifier: Apache-2.0
// Drives whole handles through the thirty exports over a port whose answers come from the input.
// The input is a script: one byte picks the next step (an export, or switching the port's name
// function on or off), the following bytes give its arguments, and the port takes its answers from
// the same stream whenever the library calls it (fuzz_port.cpp). The handle is finalized at the
// end, so LeakSanitizer sees anything left behind.
//
// Checked after every export: the result is a documented code; a refused call (null handle,
// null pointer, size not above 0, no port) returns -9998 with no port traffic and no progress;
// outputs are written only where documented; no exchange bracket stays open; texts handed out
// stay readable until the calls that may release them; progress stays within 0 to 100.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "command/byte_array.h"
#include "command/direct_commands.h"
#include "command/reply_parsers.h"
#include "fuzz_check.h"
#include "fuzz_port.h"
#include "prninfo.h"
#include "script_reader.h"

namespace {

// Plays one input as a sequence of calls on a handle and traps at the first broken promise.
// LLVMFuzzerTestOneInput sets up the script, the port and a HandleDriver, whose Run picks a step
// method for each step byte. A step draws its arguments, fills the outputs with markers, makes its
// call after Begin has noted the port's counters, and then judges the result against those
// counters, the markers and what the library's own parsers make of the bytes the port delivered.
// The driver also tracks whether the handle has a port and a callback, since that decides which
// calls must be refused.
constexpr int32_t kResultCodes[] = {
    RC_SUCCESS,           RC_ERR_UNKNOWN,     RC_ERR_PARAMETER,    RC_ERR_COMMAND,
    RC_ERR_NOT_SUPPORTED, RC_ERR_INTERNAL_8,  RC_ERR_RESPONSE,     RC_ERR_PORT_DEVICE,
    RC_ERR_PORT_BUSY,     RC_ERR_NO_RESPONSE, RC_ERR_PORT_OFFLINE, RC_ERR_PORT_IO,
    RC_ERR_MEMORY,        RC_ERR_INTERNAL_7,  RC_ERR_BUFFER_SIZE,  RC_ERR_INTERNAL_5};

// End puts each result it is given through this, so a code newly returned by the library has to be
// added to kResultCodes or the run traps.
bool IsResultCode(int32_t result) {
    for (int32_t code : kResultCodes) {
        if (result == code) return true;
    }
    return false;
}

// The four markers repeat one byte, so a record filled by memset with kUnsetByte reads as kUnset
// in each 32-bit field. None of them is 0 or 1, which lets a flag left alone be told from a flag
// written.
constexpr uint8_t kUnsetByte = 0xA5;
constexpr uint32_t kUnset = 0xA5A5A5A5u;
constexpr uint16_t kUnsetWord = 0xA5A5;
// Negative as a signed number (-1515870811), so it cannot be confused with a paper width, a
// resolution or the value of a reply byte.
constexpr int32_t kUnsetNumber = static_cast<int32_t>(kUnset);
// Stands in the record's text pointers before a call, so a check can tell they were not written.
const char kCallerText[] = "caller";

using ResetExport = int32_t(PRNINFO_CALL*)(PrnInfoHandle);
using ReadExport = int32_t(PRNINFO_CALL*)(PrnInfoHandle, uint32_t*);

// The position in this table is the step number, so inserting or reordering entries changes what
// saved inputs do: the later steps all move.
constexpr ResetExport kResets[] = {ResetLineFeedCounter,         ResetAutoCutCounter,
                                   ResetHeadEnergizationCounter, ResetProductActiveTimeCounter,
                                   ResetMachineLineFeedCounter,  ResetFrontSlipCharCounter,
                                   ResetBackSlipCharCounter,     ResetReadMicrCounter,
                                   ResetReadMicrCounterOrvik,    ResetASFCounter,
                                   ResetCheckScanCounter,        ResetCardScanCounter};
// These take the steps right after the resets. They share one signature and one reply format, so
// NamedRead can check them all with ParseCounterReply.
constexpr ReadExport kReads[] = {GetLineFeedCounter, GetAutoCutCounter, GetHeadEnergizationCounter,
                                 GetProductActiveTimeCounter, GetMachineLineFeedCounter};
constexpr size_t kResetCount = sizeof kResets / sizeof kResets[0];
constexpr size_t kReadCount = sizeof kReads / sizeof kReads[0];

// Request bits that GetMaintenanceCounterValue knows; with none of them set it sends nothing.
constexpr uint32_t kCounterRecordBits = 0x0F13001Fu;
// Progress reports expected from a successful GetMaintenanceCounterValue with a callback, also
// when no known bit is set and nothing is sent.
constexpr int32_t kCounterRecordReports = 13;
// Length of three lists that run in parallel and must keep the same order: the record's text
// pointers in PrinterInformation, kTextBits and m_aCachedTexts.
constexpr size_t kCachedTexts = 5;
// Buffer sizes are taken modulo this: room for a whole name (260 characters) and for replies far
// longer than printers send.
constexpr int32_t kLargestBuffer = 1024;

// What the progress callback saw during one export.
struct Progress {
    // The percentages start at -1, outside 0 to 100, so having had no report cannot pass for a
    // report of 0.
    int32_t nCalls = 0;
    int32_t nFirst = -1;
    int32_t nLast = -1;
};

// Global because the callback is a plain function that is handed only the tag. Begin clears it, so
// it covers a single export.
Progress g_progress;
// The value registered with the callback; the callback checks it gets this one back.
int g_progressTag = 0;

// The first report sets both nFirst and nLast, later ones only nLast: reports of 0, 50 and 100
// leave nCalls 3, nFirst 0 and nLast 100.
void PRNINFO_CALL RecordProgress(int32_t percent, void* value) {
    FUZZ_CHECK(value == &g_progressTag);
    FUZZ_CHECK(percent >= 0 && percent <= 100);
    if (g_progress.nCalls++ == 0) g_progress.nFirst = percent;
    g_progress.nLast = percent;
}

// Checks the string is readable up to its terminator: ASan reports a freed or unterminated one.
void TouchText(const char* text) {
    // volatile keeps the compiler from dropping a strlen whose result is not used, and with it the
    // reads that ASan is to watch.
    volatile size_t length = std::strlen(text);
    (void)length;
}

bool IsFlag(uint32_t value) {
    return value == 0 || value == 1;
}

// For fields the library may leave alone: the marker still in place is as good as a 0 or a 1.
bool IsFlagOrUnset(uint32_t value) {
    return value == kUnset || IsFlag(value);
}

// Holds a small model of the handle next to the handle itself. m_bNullPort and m_bCallback must
// change in the same steps that change the library's state, because the checks derive from them
// which calls have to be refused and which may report progress. The script is the one the port
// reads from, so arguments and answers interleave in one stream.
class HandleDriver {
public:
    HandleDriver(ScriptReader& script, FuzzPort& port) : m_script(script), m_port(port) {}

    // Begins with a live handle on the real port, so that even a short input reaches the printer
    // calls.
    void Run() {
        m_hHandle = Initialize(&m_port);
        FUZZ_CHECK(m_hHandle != nullptr);
        while (!m_script.Empty()) {
            // Done before the step is chosen, so a text released too early by the previous step
            // shows up here, before another call can hide it.
            TouchCachedTexts();
            Step(m_script.Byte());
        }
        // The handle may already be null after a Release step; finalizing it again must be
        // harmless and leave it null.
        Finalize(&m_hHandle);
        FUZZ_CHECK(m_hHandle == nullptr && !m_port.InExchange());
    }

private:
    // Steps, by the script byte modulo their number: 0-11 the named resets, 12-16 the named
    // reads, then the other exports in the order of the cases below, and last the name switch.
    static constexpr int kSteps = static_cast<int>(kResetCount + kReadCount) + 14;

    // There are 12 + 5 + 14 = 31 steps. A byte of 50 gives step 19; less the 12 resets that is 7,
    // less the 5 reads it is 2, which registers the callback.
    void Step(uint8_t choice) {
        const int step = choice % kSteps;
        if (step < static_cast<int>(kResetCount)) return NamedReset(kResets[step]);
        const int other = step - static_cast<int>(kResetCount);
        if (other < static_cast<int>(kReadCount)) return NamedRead(kReads[other]);
        switch (other - static_cast<int>(kReadCount)) {
            case 0:
                return Reinitialize();
            case 1:
                return Release();
            case 2:
                return Register();
            case 3:
                return Unregister();
            case 4:
                return PrinterInformation();
            case 5:
                return CounterRecord();
            case 6:
                return PrinterName();
            case 7:
                return FirmwareVersion();
            case 8:
                return DipSwitches();
            case 9:
                return DeviceId();
            case 10:
                return PrinterInfo();
            case 11:
                return CounterByNumber();
            case 12:
                return ResetByNumber();
            // Reached only for the last step. It changes the port and not the handle, so there is
            // no export to bracket.
            default:
                return m_port.OfferName((m_script.Byte() & 1) != 0);
        }
    }

    // Bracket every export: Begin before it, End with its result and whether the library had to
    // refuse it at its argument tests.
    void Begin() {
        // Reports from an earlier export would otherwise be counted for this one. The port's
        // counters only grow, so they are noted here and compared later instead of being cleared.
        g_progress = Progress();
        m_nCallsBefore = m_port.Calls();
        m_nReadsBefore = m_port.Reads();
        m_nWritesBefore = m_port.Writes();
        m_nPurgesBefore = m_port.Purges();
        m_nBracketsBefore = m_port.Brackets();
    }

    // A call that is not refused may still fail, since the port's answers can be errors; then only
    // the code, the closed bracket and the silence without a callback are checked here, and the
    // step judges the rest.
    void End(int32_t result, bool refused) {
        FUZZ_CHECK(IsResultCode(result));
        FUZZ_CHECK(!m_port.InExchange());
        if (!m_bCallback) FUZZ_CHECK(g_progress.nCalls == 0);
        if (refused) {
            FUZZ_CHECK(result == RC_ERR_PARAMETER);
            // The total covers the name function too, so a refused call must not have touched the
            // port in any way.
            FUZZ_CHECK(m_port.Calls() == m_nCallsBefore && g_progress.nCalls == 0);
        }
    }

    // The reply the library parsed after a successful reception, as the port delivered it.
    const uint8_t* ReplyData() const { return m_port.LastReply().data(); }
    // The port clears its reply at each write, so this and ReplyData describe the last command
    // only. A step has to compare its outputs before it calls another export that sends something.
    int32_t ReplyLength() const { return static_cast<int32_t>(m_port.LastReply().size()); }

    // The two ways to have nothing to talk to: no handle, or a handle created on a null port.
    // RegisterCallback and UnregisterCallback need only a handle, so their steps test for that
    // alone.
    bool NoPort() const { return m_hHandle == nullptr || m_bNullPort; }
    bool NoTraffic() const { return m_port.Calls() == m_nCallsBefore; }
    bool NoReads() const { return m_port.Reads() == m_nReadsBefore; }
    bool NoWrites() const { return m_port.Writes() == m_nWritesBefore; }
    bool NoPurges() const { return m_port.Purges() == m_nPurgesBefore; }
    // Counts the exchanges begun since Begin; that they were also ended is checked by End.
    uint64_t NewBrackets() const { return m_port.Brackets() - m_nBracketsBefore; }

    // A reset only sends: whatever the result, it must not read an answer or report progress.
    // There is no output to compare.
    void NamedReset(ResetExport reset) {
        Begin();
        const int32_t result = reset(m_hHandle);
        End(result, NoPort());
        FUZZ_CHECK(NoReads() && g_progress.nCalls == 0);
    }

    // An even byte passes a real pointer, an odd one null, which the library has to refuse even
    // with a working port.
    void NamedRead(ReadExport read) {
        const bool nullValue = (m_script.Byte() & 1) != 0;
        uint32_t value = kUnset;
        Begin();
        const int32_t result = read(m_hHandle, nullValue ? nullptr : &value);
        End(result, NoPort() || nullValue);
        FUZZ_CHECK(g_progress.nCalls == 0);
        if (result == RC_SUCCESS) {
            uint32_t expected = 0;
            // The expected value comes from parsing again the bytes the port recorded, so the
            // export and the parser must agree on the same reply. A failed parse here means the
            // export reported success for a reply it should not have taken.
            FUZZ_CHECK(ParseCounterReply(ReplyData(), ReplyLength(), &expected) == CMD_OK);
            FUZZ_CHECK(value == expected);
        } else {
            // A failed read must leave the caller's variable alone, unlike GetMaintenanceCounter,
            // which sets it to 0.
            FUZZ_CHECK(value == kUnset);
        }
    }

    // Finalizes the old handle first, since overwriting it would leak it. This is also the only
    // step that brings a handle back after Release.
    void Reinitialize() {
        const bool nullPort = (m_script.Byte() & 1) != 0;
        Finalize(&m_hHandle);
        ForgetCachedTexts();
        // Placed after Finalize, so the traffic test below speaks of Initialize alone: creating a
        // handle must not touch the port.
        Begin();
        m_hHandle = Initialize(nullPort ? nullptr : &m_port);
        // A null port still gives a handle; it is the later calls on it that are refused.
        FUZZ_CHECK(m_hHandle != nullptr && NoTraffic());
        m_bNullPort = nullPort;
        // A registration belongs to the handle, so the new one starts without a callback.
        m_bCallback = false;
    }

    // After a real release the handle stays null until a Reinitialize step, and the steps between
    // exercise the exports with a null handle. m_bNullPort can keep its value, as NoPort looks at
    // the handle first.
    void Release() {
        const bool nullAddress = (m_script.Byte() & 1) != 0;
        Begin();
        if (nullAddress) {
            // A null address releases nothing: the handle, its callback and its texts all stay in
            // use, so the model is left as it is.
            Finalize(nullptr);
        } else {
            Finalize(&m_hHandle);
            FUZZ_CHECK(m_hHandle == nullptr);
            ForgetCachedTexts();
            m_bCallback = false;
        }
        FUZZ_CHECK(NoTraffic() && g_progress.nCalls == 0);
    }

    // Bit 0 of the flags makes the callback null and bit 1 the value, so 3 passes both as null.
    // Either one is enough for a refusal.
    void Register() {
        const uint8_t flags = m_script.Byte();
        const bool nullCallback = (flags & 1) != 0, nullValue = (flags & 2) != 0;
        Begin();
        const int32_t result = RegisterCallback(m_hHandle, nullCallback ? nullptr : RecordProgress,
                                                nullValue ? nullptr : &g_progressTag);
        // A handle on a null port is not refused, because registering needs no printer.
        const bool refused = m_hHandle == nullptr || nullCallback || nullValue;
        End(result, refused);
        FUZZ_CHECK(NoTraffic());
        // With good arguments nothing can fail. After a refusal m_bCallback keeps its value, as an
        // earlier registration must still be in force.
        if (!refused) {
            FUZZ_CHECK(result == RC_SUCCESS);
            m_bCallback = true;
        }
    }

    // Has to succeed on a live handle whether or not a callback was registered.
    void Unregister() {
        Begin();
        const int32_t result = UnregisterCallback(m_hHandle);
        End(result, m_hHandle == nullptr);
        FUZZ_CHECK(NoTraffic());
        if (m_hHandle != nullptr) {
            FUZZ_CHECK(result == RC_SUCCESS);
            m_bCallback = false;
        }
    }

    void PrinterInformation() {
        const bool nullRecord = (m_script.Byte() & 1) != 0;
        const uint32_t requested = m_script.Word32();
        // Goes through int8_t so that negative selectors occur too: a byte of 0xFF gives -1.
        const int32_t selector = static_cast<int8_t>(m_script.Byte());
        PrinterInformationRecord record;
        // In the order of kTextBits, because both are indexed by the same i below.
        const char** texts[kCachedTexts] = {&record.pszSerialNumber, &record.pszPrinterName,
                                            &record.pszMakerName, &record.pszFirmwareVersion,
                                            &record.pszAdditionalFonts};
        for (const char** text : texts) *text = kCallerText;
        record.nDipSwitch1 = record.nDipSwitch2 = kUnsetWord;
        record.nRequestFlags = requested;
        record.nStatusFlag1 = record.nStatusFlag2 = record.nStatusFlag3 = kUnset;
        record.nNumericInfo = kUnsetNumber;
        record.nPairFlag1 = record.nPairFlag2 = record.nSingleFlag = kUnset;
        record.nSingleFlagCopy = record.nStatusFlag4 = kUnset;
        record.nPaperWidth = record.nResolution = kUnsetNumber;

        // Must come before the call: the library may release the earlier texts even when the call
        // then fails, and touching them afterwards would be reported as a use after free.
        ForgetCachedTexts();
        Begin();
        const int32_t result =
            GetPrinterInformation(m_hHandle, nullRecord ? nullptr : &record, selector);
        End(result, NoPort() || nullRecord);
        FUZZ_CHECK(record.nRequestFlags == requested);
        // On success each of the five pointers is written: set when its bit was asked for, null
        // when not. With only PIF_PRINTER_NAME, texts[1] must be set and the other four null; a
        // pointer still at kCallerText fails as an unasked text that is not null.
        if (result == RC_SUCCESS && !nullRecord) {
            for (size_t i = 0; i < kCachedTexts; ++i) {
                const bool asked = (requested & kTextBits[i]) != 0;
                FUZZ_CHECK(asked == (*texts[i] != nullptr));
                if (asked) {
                    TouchText(*texts[i]);
                    // Kept so that the following steps can test that the library has not released
                    // it early.
                    m_aCachedTexts[i] = *texts[i];
                }
            }
        } else {
            // A failed call hands out no texts at all, not even those it had already fetched. A
            // null record ends here too, with the local record as it was set.
            for (const char** text : texts) FUZZ_CHECK(*text == kCallerText);
            FUZZ_CHECK(record.nNumericInfo == kUnsetNumber);
        }
        // Written or not, never anything but flags, widths and resolutions.
        FUZZ_CHECK(IsFlagOrUnset(record.nStatusFlag1) && IsFlagOrUnset(record.nStatusFlag2) &&
                   IsFlagOrUnset(record.nStatusFlag3) && IsFlagOrUnset(record.nStatusFlag4));
        FUZZ_CHECK(IsFlagOrUnset(record.nPairFlag1) && IsFlagOrUnset(record.nPairFlag2));
        FUZZ_CHECK(IsFlagOrUnset(record.nSingleFlag) && IsFlagOrUnset(record.nSingleFlagCopy));
        FUZZ_CHECK(record.nPaperWidth == kUnsetNumber || record.nPaperWidth == 58 ||
                   record.nPaperWidth == 80);
        FUZZ_CHECK(record.nResolution == kUnsetNumber || record.nResolution == 180 ||
                   record.nResolution == 203);
        // Asked for and successful, the flag must have been written, and the copy must carry the
        // same value.
        if (result == RC_SUCCESS && (requested & PIF_SINGLE_FLAG) != 0) {
            FUZZ_CHECK(IsFlag(record.nSingleFlag) && record.nSingleFlagCopy == record.nSingleFlag);
        }
        // Together with the two tests above this leaves only 58 or 80 for the width and 180 or 203
        // for the resolution.
        if (result == RC_SUCCESS && (requested & PIF_PAPER_INFO) != 0) {
            FUZZ_CHECK(record.nPaperWidth != kUnsetNumber && record.nResolution != kUnsetNumber);
        }
        // Holds after failures as well: without the bit the switches are not written.
        if ((requested & PIF_DIP_SWITCH) == 0) {
            FUZZ_CHECK(record.nDipSwitch1 == kUnsetWord && record.nDipSwitch2 == kUnsetWord);
        }
        // Only the last report is fixed here, because this step sets no expected number of
        // reports.
        if (m_bCallback && result == RC_SUCCESS) FUZZ_CHECK(g_progress.nLast == 100);
    }

    // Checks less about the values than the single reads do: the port keeps only the last reply,
    // so the fields are compared only when nothing had to be sent.
    void CounterRecord() {
        const bool nullRecord = (m_script.Byte() & 1) != 0;
        const uint32_t requested = m_script.Word32();
        MaintenanceCounterRecord record;
        std::memset(&record, kUnsetByte, sizeof record);  // every field kUnset
        record.nRequestFlags = requested;

        Begin();
        const int32_t result =
            GetMaintenanceCounterValue(m_hHandle, nullRecord ? nullptr : &record);
        End(result, NoPort() || nullRecord);
        FUZZ_CHECK(record.nRequestFlags == requested);
        // With no known bit the call has nothing to do, and doing nothing must count as success.
        if (!NoPort() && !nullRecord && (requested & kCounterRecordBits) == 0) {
            FUZZ_CHECK(result == RC_SUCCESS && NoTraffic());
            MaintenanceCounterRecord untouched;
            // Both records are filled byte by byte before the flags are set, so memcmp can compare
            // them whole, and a stray write anywhere in the record shows.
            std::memset(&untouched, kUnsetByte, sizeof untouched);
            untouched.nRequestFlags = requested;
            FUZZ_CHECK(std::memcmp(&record, &untouched, sizeof record) == 0);
        }
        if (m_bCallback && result == RC_SUCCESS) {
            FUZZ_CHECK(g_progress.nCalls == kCounterRecordReports && g_progress.nLast == 100);
        }
    }

    // GetPrinterName and GetFirmVer: a buffer of exactly the size given, or none. On success the
    // buffer holds expected() and its 00.
    template <typename Query, typename Expected>
    void CopiedText(Query query, bool sendsCommand, Expected expected) {
        const bool nullBuffer = (m_script.Byte() & 1) != 0;
        // The remainder keeps its sign, so refused sizes come up as well: 0xFFFF gives -1, 0x8000
        // gives 0 and 1027 gives 3.
        const int32_t size = static_cast<int16_t>(m_script.Word16()) % kLargestBuffer;
        // A size of 0 or less gets an empty block, so any write at all would be out of bounds.
        ExactBuffer buffer(size > 0 ? static_cast<size_t>(size) : 0, kUntouchedByte);
        // The block exists even when null is passed, which keeps the untouched tests below valid
        // in both cases.
        char* text = nullBuffer ? nullptr : reinterpret_cast<char*>(buffer.Data());

        ForgetCachedTexts();
        Begin();
        const int32_t result = query(m_hHandle, text, size);
        End(result, NoPort() || nullBuffer || size <= 0);
        // The printer's name comes from the port's name function, so no command may be sent or
        // answer read for it.
        if (!sendsCommand) FUZZ_CHECK(NoWrites() && NoReads());
        FUZZ_CHECK(NoPurges());
        if (result == RC_SUCCESS) {
            // The search is bounded by the block, so a text without its 00 gives null here instead
            // of sending strcmp past the end.
            const void* end = std::memchr(buffer.Data(), 0, buffer.Size());
            FUZZ_CHECK(end != nullptr);
            // The 00 counts as used: "ABC" in a buffer of 10 gives 4, and bytes 4 to 9 must still
            // hold kUntouchedByte.
            const size_t used = static_cast<const uint8_t*>(end) - buffer.Data() + 1;
            FUZZ_CHECK(buffer.UntouchedFrom(used));
            // expected() is called only now, after the query, because it relies on what the port
            // recorded during the call and, for the firmware version, on a reply that parses.
            FUZZ_CHECK(std::strcmp(text, expected()) == 0);
            if (m_bCallback) FUZZ_CHECK(g_progress.nLast == 100);
        } else {
            // A failed call leaves the whole buffer alone; half a text is not allowed.
            FUZZ_CHECK(buffer.UntouchedFrom(0));
        }
    }

    void PrinterName() {
        // The expected name is the port's own record of what it answered, already cut at the first
        // 0000 and narrowed to low bytes.
        CopiedText(GetPrinterName, false, [&] { return m_port.LastName(); });
        // Without a name function there is nothing to call, and nothing is sent.
        FUZZ_CHECK(m_port.m_hNameProvider != 0 || NoTraffic());
    }

    void FirmwareVersion() {
        // Lives outside the lambda because the lambda returns a pointer into it, which is still
        // read by strcmp after the lambda has ended.
        ExactBuffer text(size_t{0}, kUntouchedByte);
        CopiedText(GetFirmVer, true, [&] {
            // Exactly as long as the reply: a text longer than the reply it came from would make
            // ASan stop the run.
            text = ExactBuffer(m_port.LastReply().size(), kUntouchedByte);
            int32_t copied = 0;
            FUZZ_CHECK(ExtractTextReply(ReplyData(), ReplyLength(), text.Data(), &copied) ==
                       CMD_OK);
            return reinterpret_cast<const char*>(text.Data());
        });
    }

    // Both outputs are required, so either null pointer means a refusal; the other variable must
    // then still hold its marker.
    void DipSwitches() {
        const uint8_t flags = m_script.Byte();
        const bool nullFirst = (flags & 1) != 0, nullSecond = (flags & 2) != 0;
        const int32_t selector = static_cast<int8_t>(m_script.Byte());
        uint16_t first = kUnsetWord, second = kUnsetWord;
        Begin();
        const int32_t result = GetDipSwitchValue(m_hHandle, nullFirst ? nullptr : &first,
                                                 nullSecond ? nullptr : &second, selector);
        const bool refused = NoPort() || nullFirst || nullSecond;
        End(result, refused);
        FUZZ_CHECK(NoPurges());
        if (result == RC_SUCCESS) {
            uint16_t expectedFirst = 0, expectedSecond = 0;
            FUZZ_CHECK(ParseDipSwitchReply(ReplyData(), ReplyLength(), &expectedFirst,
                                           &expectedSecond) == CMD_OK);
            // The two values are written together or not at all, so there is no case where only
            // one is set.
            FUZZ_CHECK(first == expectedFirst && second == expectedSecond);
        } else {
            FUZZ_CHECK(first == kUnsetWord && second == kUnsetWord);
        }
        // Stricter than in the other steps: a call that was let in reports exactly twice, 0 and
        // then 100, even when it fails.
        if (m_bCallback && !refused) {
            FUZZ_CHECK(g_progress.nCalls == 2 && g_progress.nFirst == 0 && g_progress.nLast == 100);
        }
    }

    // Unlike the single reads this export may send two commands, and the port keeps only the
    // answer to the last one, so the check has to allow for both outcomes.
    void DeviceId() {
        const bool nullValue = (m_script.Byte() & 1) != 0;
        int32_t value = kUnsetNumber;
        Begin();
        const int32_t result = GetDeviceID(m_hHandle, nullValue ? nullptr : &value);
        End(result, NoPort() || nullValue);
        if (result == RC_SUCCESS) {
            // The first reply's byte, unless it asked for the number of the second reply.
            int32_t number = 0;
            // A single reply starting with 0x20 must give 32. A first byte of 1 stands for no
            // value of its own, so such a reply can only be right through the second test.
            const bool fromFirst = ReplyData()[0] != 1 && value == ReplyData()[0];
            const bool fromSecond =
                ParseDeviceIdReply(ReplyData(), ReplyLength(), &number) == CMD_OK &&
                value == number;
            // One of the two is enough, because the driver does not see which way the library
            // went.
            FUZZ_CHECK(fromFirst || fromSecond);
        } else {
            FUZZ_CHECK(value == kUnsetNumber);
        }
        if (m_bCallback && result == RC_SUCCESS) {
            FUZZ_CHECK((g_progress.nCalls == 3 || g_progress.nCalls == 6) &&
                       g_progress.nLast == 100);
        }
    }

    // A null buffer and a null length are legal here, as a caller may ask only for the size
    // needed; a missing port is the one reason to refuse.
    void PrinterInfo() {
        const uint32_t selector = m_script.Word32();
        const uint8_t flags = m_script.Byte();
        const bool nullBuffer = (flags & 1) != 0, nullLength = (flags & 2) != 0;
        uint32_t size = m_script.Word16() % kLargestBuffer;
        // With no buffer the size may be anything; with one it is the buffer's.
        if (nullBuffer && (flags & 4) != 0) size = 0xFFFFFFFFu;
        // Sized 0 without a buffer: size may be 0xFFFFFFFF then and must not be allocated.
        ExactBuffer buffer(nullBuffer ? 0 : size, kUntouchedByte);
        uint32_t length = kUnset;
        Begin();
        const int32_t result =
            GetPrinterInfo(m_hHandle, selector, nullBuffer ? nullptr : buffer.Data(), size,
                           nullLength ? nullptr : &length);
        End(result, NoPort());
        FUZZ_CHECK(NoPurges() && NewBrackets() == 0 && g_progress.nCalls == 0);
        // Both codes mean that a whole reply arrived and was understood, so it must parse again,
        // and the length must be the data's full size in both cases.
        if (result == RC_SUCCESS || result == RC_ERR_BUFFER_SIZE) {
            ByteArray data;
            FUZZ_CHECK(ExtractPrinterInfoReply(ReplyData(), static_cast<uint32_t>(ReplyLength()),
                                               selector, &data) == CMD_OK);
            if (!nullLength) FUZZ_CHECK(length == data.Size());
            if (result == RC_SUCCESS) {
                // Data of 10 bytes and a size of 16: success, 10 bytes copied, bytes 10 to 15
                // untouched. With a size of 8: RC_ERR_BUFFER_SIZE, a length of 10 and nothing
                // copied, not even the first 8.
                FUZZ_CHECK(!nullBuffer && size != 0 && data.Size() <= size);
                // Empty data is a valid answer; memcmp is skipped then, as it must not be given a
                // null pointer even for 0 bytes.
                FUZZ_CHECK(data.Size() == 0 ||
                           std::memcmp(buffer.Data(), data.Data(), data.Size()) == 0);
                FUZZ_CHECK(buffer.UntouchedFrom(data.Size()));
            } else {
                FUZZ_CHECK(nullBuffer || size == 0 || data.Size() > size);
                FUZZ_CHECK(buffer.UntouchedFrom(0));
            }
        } else {
            // With any other code there is no size to tell, so the length keeps its marker too.
            FUZZ_CHECK(buffer.UntouchedFrom(0) && length == kUnset);
        }
    }

    // The counter is chosen by a free 32-bit number, so numbers the printer does not have are
    // tried as well; they are not refused at the argument tests.
    void CounterByNumber() {
        const uint32_t number = m_script.Word32();
        const uint32_t cumulative = m_script.Word16();
        const bool nullValue = (m_script.Byte() & 1) != 0;
        uint32_t value = kUnset;
        Begin();
        const int32_t result =
            GetMaintenanceCounter(m_hHandle, number, cumulative, nullValue ? nullptr : &value);
        const bool refused = NoPort() || nullValue;
        End(result, refused);
        FUZZ_CHECK(NoPurges() && g_progress.nCalls == 0);
        if (!refused) {
            // Exactly one exchange is begun per call, whatever its result; End has already seen
            // that it was closed.
            FUZZ_CHECK(NewBrackets() == 1);
            if (result == RC_SUCCESS) {
                uint32_t expected = 0;
                // This parser answers with the exports' RC_ codes, where the other reply parsers
                // answer with CMD_OK.
                FUZZ_CHECK(ParseDirectCounterReply(ReplyData(),
                                                   static_cast<uint32_t>(ReplyLength()),
                                                   &expected) == RC_SUCCESS);
                FUZZ_CHECK(value == expected);
            } else {
                // On failure the value is set to 0 rather than left alone. A refused call is
                // outside this rule, so nothing is asked of the value there.
                FUZZ_CHECK(value == 0);
            }
        }
    }

    // Sends its command without an exchange bracket, unlike GetMaintenanceCounter, and waits for
    // no answer. Any number is let through, so only a missing port is refused.
    void ResetByNumber() {
        const uint32_t number = m_script.Word32();
        Begin();
        const int32_t result = ResetMaintenanceCounter(m_hHandle, number);
        End(result, NoPort());
        FUZZ_CHECK(NoReads() && NoPurges() && NewBrackets() == 0 && g_progress.nCalls == 0);
    }

    // Texts handed out by the last GetPrinterInformation stay valid until the next call that may
    // release them: GetPrinterInformation, GetPrinterName, GetFirmVer, Finalize.
    void TouchCachedTexts() const {
        // Entries are null for texts that were not asked for, and after ForgetCachedTexts.
        for (const char* text : m_aCachedTexts) {
            if (text != nullptr) TouchText(text);
        }
    }

    // Belongs before each call that may release the texts, not after it. A new step for such an
    // export has to call this too, or the next TouchCachedTexts reads freed memory.
    void ForgetCachedTexts() {
        for (const char*& text : m_aCachedTexts) text = nullptr;
    }

    // The bit at index i asks for the text at index i of the record's list and of m_aCachedTexts.
    static constexpr uint32_t kTextBits[kCachedTexts] = {PIF_SERIAL_NUMBER, PIF_PRINTER_NAME,
                                                         PIF_MAKER_NAME, PIF_FIRMWARE_VERSION,
                                                         PIF_ADDITIONAL_FONTS};

    ScriptReader& m_script;
    FuzzPort& m_port;
    PrnInfoHandle m_hHandle = nullptr;
    // Only has a meaning while the handle is not null.
    bool m_bNullPort = false;
    // True while the library is expected to report progress; when it is false, End traps on any
    // report.
    bool m_bCallback = false;
    // Borrowed: the library owns these texts and the driver only reads them.
    const char* m_aCachedTexts[kCachedTexts] = {};
    uint64_t m_nCallsBefore = 0;
    uint64_t m_nReadsBefore = 0;
    uint64_t m_nWritesBefore = 0;
    uint64_t m_nPurgesBefore = 0;
    uint64_t m_nBracketsBefore = 0;
};

}  // namespace

// The order of the locals matters: the port refers to the script and the handle to the port. Run
// finalizes the handle before it returns, so both outlive it. All but g_progress is built anew for
// each input, and Begin clears that, so a run does not depend on the inputs before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptReader script(data, size);
    FuzzPort port(script);
    HandleDriver(script, port).Run();
    return 0;
}
