// SPDX-License-Identifier: Apache-2.0
#include "export_scripts.h"

#include <algorithm>
#include <cstring>

#include "alloc_failure.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 5F, the text, 00.
Bytes Underscored(const char* text) {
    // Sized once and filled in place: growing a one-byte vector by insert trips g++ 12's
    // array-bounds analysis at -O2.
    const size_t length = std::strlen(text);
    // The fill already puts the closing 00 in place: "SN42" becomes 5F 53 4E 34 32 00, length 4 +
    // 2.
    Bytes bytes(length + 2, 0x00);
    bytes[0] = 0x5F;
    std::copy(text, text + length, bytes.begin() + 1);
    return bytes;
}

// Shows a pointer that was left null apart from an empty text.
std::string Text(const char* text) {
    return text != nullptr ? text : "null";
}

std::string Number(uint64_t value) {
    return std::to_string(value);
}

// Put into outputs before a call, so a value the function never wrote is recognizable; it prints
// as 2779096485.
constexpr uint32_t kUnset = 0xA5A5A5A5u;

// GetPrinterInformation with every request bit, DIP switches asked with selector 1.

constexpr uint32_t kAllInfoBits = PIF_SERIAL_NUMBER | PIF_PRINTER_NAME | PIF_MAKER_NAME |
                                  PIF_FIRMWARE_VERSION | PIF_ADDITIONAL_FONTS | PIF_STATUS_FLAGS_8 |
                                  PIF_STATUS_FLAGS_9 | PIF_STATUS_FLAGS_12 | PIF_DIP_SWITCH |
                                  PIF_NUMERIC_INFO | PIF_FLAG_PAIR | PIF_SINGLE_FLAG |
                                  PIF_STATUS_FLAG_4 | PIF_PAPER_INFO;

// The information command 1D 49 n.
Bytes Info(uint8_t n) {
    return {0x1D, 0x49, n};
}

void ScriptPrinterInformation(ScriptedPort& port) {
    // The name is set on the port itself, not scripted as the reply to a command. Commands 70 and
    // 21 are scripted twice with different replies, so the order of the ReplyTo calls has to
    // follow the order in which the record is read.
    port.SetName("Rcpt 7");
    // 1D 49 70 asks for the DIP switches (selector 1) and, later, for the flag pair.
    port.ReplyTo(Info(0x42), Underscored("Maker"))
        .ReplyTo(Info(0x44), Underscored("SN42"))
        .ReplyTo(Info(0x41), Underscored("1.05"))
        .ReplyTo(Info(0x45), Underscored("KANJI"))
        .ReplyTo(Info(0x70), {0x5F, 0x01, 0x02, 0x03, 0x04, 0x00})
        .ReplyTo(Info(0x21), {0x3D, 0x21, 0x28, 0x20, 0x00})
        .ReplyTo(Info(0x74), Underscored("77"))
        .ReplyTo(Info(0x70), {0x5F, 0x01, 0x02, 0x00})
        .ReplyTo(Info(0x60), {0x3D, 0x60, 0x01, 0x00})
        .ReplyTo(Info(0x21), {0x3D, 0x21, 0x00, 0x00, 0x01})
        .ReplyTo(Info(0x6E), {0x3D, 0x6E, 0x03, 0x00});
}

// Puts the whole record on one line, so a single comparison covers each printed field. The texts
// are copied into the result, which therefore doesn't depend on the record's pointers afterwards.
std::string Describe(const PrinterInformationRecord& r) {
    return "serial=" + Text(r.pszSerialNumber) + " name=" + Text(r.pszPrinterName) +
           " maker=" + Text(r.pszMakerName) + " firmware=" + Text(r.pszFirmwareVersion) +
           " fonts=" + Text(r.pszAdditionalFonts) + " dip=" + Number(r.nDipSwitch1) + "," +
           Number(r.nDipSwitch2) + " status=" + Number(r.nStatusFlag1) + "," +
           Number(r.nStatusFlag2) + "," + Number(r.nStatusFlag3) +
           " number=" + std::to_string(r.nNumericInfo) + " pair=" + Number(r.nPairFlag1) + "," +
           Number(r.nPairFlag2) + " single=" + Number(r.nSingleFlag) + "," +
           Number(r.nSingleFlagCopy) + " flag4=" + Number(r.nStatusFlag4) +
           " paper=" + std::to_string(r.nPaperWidth) + "," + std::to_string(r.nResolution);
}

int32_t CallPrinterInformation(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    PrinterInformationRecord record;
    // The fill makes unwritten numbers stand out, but the text pointers must then be set to null,
    // or Describe would follow a pattern as an address. The request word comes after the fill,
    // which would otherwise overwrite it.
    std::memset(&record, 0xA5, sizeof record);
    record.pszSerialNumber = record.pszPrinterName = record.pszMakerName = nullptr;
    record.pszFirmwareVersion = record.pszAdditionalFonts = nullptr;
    record.nRequestFlags = kAllInfoBits;
    const int32_t result = GetPrinterInformation(handle, &record, 1);
    *outputs = Describe(record);
    // The outputs are described whatever the result is, so a failed call can be checked for what
    // it left behind.
    return result;
}

// GetDeviceID through both steps.

void ScriptDeviceId(ScriptedPort& port) {
    // The first command gets a lone byte with no header or 00; the second carries the digits 31
    // 32, which give id=12.
    port.ReplyTo(Info(0x01), {0x01}).ReplyTo(Info(0x24), {0x3D, 0x24, 0x31, 0x32, 0x00});
}

int32_t CallDeviceId(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    // A start value the script cannot produce: "id=-5" means the function did not write the id.
    int32_t id = -5;
    const int32_t result = GetDeviceID(handle, &id);
    *outputs = "id=" + std::to_string(id);
    return result;
}

// GetDipSwitchValue, selector 0.

void ScriptDipSwitch(ScriptedPort& port) {
    // Selector 0 is asked with 6F, where the record's selector 1 uses 70. Each pair is low byte
    // first: 01 02 is 0x0201 = 513 and 03 04 is 0x0403 = 1027.
    port.ReplyTo(Info(0x6F), {0x5F, 0x01, 0x02, 0x03, 0x04, 0x00});
}

int32_t CallDipSwitch(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    // Prints as 43690, so a switch value that was not written differs from both scripted ones.
    uint16_t first = 0xAAAA;
    uint16_t second = 0xAAAA;
    const int32_t result = GetDipSwitchValue(handle, &first, &second, 0);
    *outputs = "first=" + Number(first) + " second=" + Number(second);
    return result;
}

// The two identity texts.

void ScriptPrinterName(ScriptedPort& port) {
    port.SetName("Rcpt 7");
}

constexpr size_t kTextBuffer = 16;

// The text up to its 00, and the byte after it, which must stay as it was.
std::string DescribeText(const char* buffer) {
    // The search stops at the buffer size because an untouched buffer has no 00: it gives 16 times
    // x and no "after". For "Rcpt 7" the 00 is at 6 and the byte shown after it is at 7.
    size_t length = 0;
    while (length < kTextBuffer && buffer[length] != 0) ++length;
    std::string text = "text=" + std::string(buffer, length);
    if (length + 1 < kTextBuffer) text += std::string(" after=") + buffer[length + 1];
    return text;
}

int32_t CallPrinterName(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    char buffer[kTextBuffer];
    // Filled with x and not 0, so a missing 00 or a write beyond it is visible in the text.
    std::memset(buffer, 'x', sizeof buffer);
    const int32_t result = GetPrinterName(handle, buffer, static_cast<int32_t>(sizeof buffer));
    *outputs = DescribeText(buffer);
    return result;
}

void ScriptFirmware(ScriptedPort& port) {
    port.ReplyTo(Info(0x41), Underscored("1.05"));
}

int32_t CallFirmware(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    char buffer[kTextBuffer];
    std::memset(buffer, 'x', sizeof buffer);
    const int32_t result = GetFirmVer(handle, buffer, static_cast<int32_t>(sizeof buffer));
    *outputs = DescribeText(buffer);
    return result;
}

// Named counters.

// The counter read 1D 67 32 00 nL nH.
Bytes CounterRead(uint16_t number) {
    // The number goes low byte first: 148 becomes 94 00.
    return {0x1D,
            0x67,
            0x32,
            0x00,
            static_cast<uint8_t>(number & 0xFF),
            static_cast<uint8_t>(number >> 8)};
}

// The number is a template argument, so each instance is a plain function a table row can name.
// The reply lies above 2147483647, the largest signed 32-bit value, but fits in uint32_t, so
// reading it as signed would show.
template <uint16_t Number>
void ScriptCounter(ScriptedPort& port) {
    port.ReplyTo(CounterRead(Number), Underscored("4000000123"));
}

// Takes the exported function as a template argument, so one body serves the getters of this
// signature and still gives each row a plain function.
template <int32_t(PRNINFO_CALL* Read)(PrnInfoHandle, uint32_t*)>
int32_t CallNamedRead(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    uint32_t value = kUnset;
    const int32_t result = Read(handle, &value);
    *outputs = "value=" + Number(value);
    return result;
}

// For rows whose call needs no reply from the port, such as the resets.
void ScriptNothing(ScriptedPort&) {}

template <int32_t(PRNINFO_CALL* Reset)(PrnInfoHandle)>
int32_t CallReset(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    // A reset has no outputs; clearing removes whatever an earlier call left in the caller's
    // string.
    outputs->clear();
    return Reset(handle);
}

// GetMaintenanceCounterValue with every request bit: read i of 24 is answered 1000 + i.

constexpr uint32_t kAllCounterBits = MCF_MACHINE_LINE_FEED | MCF_LINE_FEED | MCF_AUTO_CUT |
                                     MCF_HEAD_ENERGIZATION | MCF_PRODUCT_ACTIVE_TIME |
                                     MCF_FRONT_SLIP_CHAR | MCF_BACK_SLIP_CHAR | MCF_READ_MICR |
                                     MCF_ASF | MCF_CHECK_SCAN | MCF_CARD_SCAN | MCF_READ_MICR_ORVIK;

// Current and cumulative numbers in the order the record reads them; MICR and ASF share theirs.
const uint16_t kRecordReads[] = {22, 150, 20, 148, 50, 178, 21, 149, 70, 198, 11, 139,
                                 41, 169, 60, 188, 60, 188, 61, 189, 62, 190, 63, 191};

void ScriptCounterRecord(ScriptedPort& port) {
    // Each read gets a different answer, so two swapped fields cannot look right. Entries 14 and
    // 15 read 60 and 188 for one request bit, and 16 and 17 read them again for another, so they
    // get 1014 and 1015, then 1016 and 1017.
    int answer = 1000;
    for (uint16_t number : kRecordReads) {
        port.ReplyTo(CounterRead(number), Underscored(std::to_string(answer++).c_str()));
    }
}

int32_t CallCounterRecord(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    MaintenanceCounterRecord record;
    // Walks the record as a row of 32-bit words, which needs it to hold nothing else. A new field
    // changes the count and so the expected text.
    uint32_t* fields = reinterpret_cast<uint32_t*>(&record);
    const size_t count = sizeof record / sizeof *fields;
    for (size_t i = 0; i < count; ++i) fields[i] = kUnset;
    // Set after the loop, since the request word is one of the fields just filled.
    record.nRequestFlags = kAllCounterBits;
    const int32_t result = GetMaintenanceCounterValue(handle, &record);
    outputs->clear();
    // The request word is printed with the rest, so the expected text also shows that the call
    // left it alone.
    for (size_t i = 0; i < count; ++i) *outputs += (i == 0 ? "" : " ") + Number(fields[i]);
    return result;
}

// The direct commands.

void ScriptPrinterInfo(ScriptedPort& port) {
    // The reply has five bytes, but the expected length is 3: the 5F in front and the 00 at the
    // end are not handed to the caller.
    port.ReplyTo(Info(0x44), {0x5F, 0x41, 0x42, 0x43, 0x00});
}

int32_t CallPrinterInfo(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    uint8_t buffer[8];
    // Bytes beyond the returned length must still be EE afterwards, which shows how far the
    // function wrote.
    std::memset(buffer, 0xEE, sizeof buffer);
    uint32_t length = kUnset;
    const int32_t result = GetPrinterInfo(handle, 0x44, buffer, sizeof buffer, &length);
    *outputs = "length=" + Number(length) + " buffer=" + Hex(buffer, sizeof buffer);
    return result;
}

void ScriptDirectCounter(ScriptedPort& port) {
    // Scripts 148, the cumulative number of counter 20, while the call passes 20 and a separate 1.
    // The reply matches only if the function adds the 128 itself.
    port.ReplyTo(CounterRead(20 + 128), Underscored("4000000000"));
}

int32_t CallDirectCounter(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    uint32_t value = kUnset;
    const int32_t result = GetMaintenanceCounter(handle, 20, 1, &value);
    *outputs = "value=" + Number(value);
    return result;
}

int32_t CallDirectReset(PrnInfoHandle handle, CDevicePort*, std::string* outputs) {
    outputs->clear();
    return ResetMaintenanceCounter(handle, 22);
}

// Initialize: a handle over the port, released again.
int32_t CallInitialize(PrnInfoHandle, CDevicePort* port, std::string* outputs) {
    // Ignores the handle it was given and makes another over the same port. Initialize returns a
    // pointer and no code, so null is turned into kNoHandle here to fit the table's signature. The
    // new handle is finalized before returning, so the row leaves none behind.
    PrnInfoHandle made = Initialize(port);
    *outputs = made != nullptr ? "handle" : "no handle";
    if (made == nullptr) return kNoHandle;
    Finalize(&made);
    return RC_SUCCESS;
}

// The dip values come from the scripted bytes 01 02 03 04, low byte first. Fields keep the order
// of Describe, so a change there has to be made in these texts too.
const char kInformation[] =
    "serial=SN42 name=Rcpt 7 maker=Maker firmware=1.05 fonts=KANJI dip=513,1027 status=1,1,1 "
    "number=77 pair=1,1 single=1,1 flag4=1 paper=58,203";
// Differs from the text above in number=0 alone: the field is expected to be zero and not the fill
// pattern, with the fields read after it still complete.
const char kInformationWithoutNumber[] =
    "serial=SN42 name=Rcpt 7 maker=Maker firmware=1.05 fonts=KANJI dip=513,1027 status=1,1,1 "
    "number=0 pair=1,1 single=1,1 flag4=1 paper=58,203";
// Field by field; bits 20 and 27 share two fields and 27 is read last. The request word is
// 0x0F13001F.
const char kCounterRecord[] =
    "1000 1002 1004 1006 1008 1010 1012 1022 1016 1018 1020 1001 1003 1005 1007 1009 "
    "252903455 1011 1013 1023 1017 1019 1021";

using K = StepKind;

// For calls that repeat one kind of step, such as the 24 reads of the counter record.
std::vector<StepKind> Exchanges(size_t n, StepKind kind) {
    return std::vector<StepKind>(n, kind);
}

}  // namespace

const std::vector<ExportScript>& ExportScripts() {
    // The texts expected when a function leaves its output alone: the value still kUnset, the
    // buffer still 16 times x.
    const std::string unread = "value=" + Number(kUnset);
    const std::string untouched = "text=" + std::string(kTextBuffer, 'x');
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    // The list of kinds in a row must follow the order in which the call performs its steps,
    // because FindSteps matches them by position. The two texts after the functions must be
    // exactly what the row's Call function writes when the outputs are filled and when they are
    // not; the direct counter read expects 0 there and not kUnset, unlike the named ones.
    static const std::vector<ExportScript> rows = {
        {"Initialize", ScriptNothing, CallInitialize, "handle", "no handle", {}, ""},
        {"GetPrinterInformation",
         ScriptPrinterInformation,
         CallPrinterInformation,
         kInformation,
         "",
         {K::kName, K::kQuery, K::kQuery, K::kQuery, K::kQuery, K::kDip, K::kFlag, K::kNumber,
          K::kFlag, K::kFlag, K::kFlag, K::kFlag},
         kInformationWithoutNumber},
        {"GetDeviceID",
         ScriptDeviceId,
         CallDeviceId,
         "id=12",
         "id=-5",
         {K::kFirstByte, K::kQuery},
         ""},
        {"GetDipSwitchValue",
         ScriptDipSwitch,
         CallDipSwitch,
         "first=513 second=1027",
         "first=43690 second=43690",
         {K::kDip},
         ""},
        {"GetPrinterName",
         ScriptPrinterName,
         CallPrinterName,
         "text=Rcpt 7 after=x",
         untouched,
         {K::kName},
         ""},
        {"GetFirmVer",
         ScriptFirmware,
         CallFirmware,
         "text=1.05 after=x",
         untouched,
         {K::kQuery},
         ""},
        {"GetLineFeedCounter",
         ScriptCounter<20>,
         CallNamedRead<GetLineFeedCounter>,
         "value=4000000123",
         unread,
         {K::kQuery},
         ""},
        {"GetAutoCutCounter",
         ScriptCounter<50>,
         CallNamedRead<GetAutoCutCounter>,
         "value=4000000123",
         unread,
         {K::kQuery},
         ""},
        {"GetHeadEnergizationCounter",
         ScriptCounter<21>,
         CallNamedRead<GetHeadEnergizationCounter>,
         "value=4000000123",
         unread,
         {K::kQuery},
         ""},
        {"GetProductActiveTimeCounter",
         ScriptCounter<70>,
         CallNamedRead<GetProductActiveTimeCounter>,
         "value=4000000123",
         unread,
         {K::kQuery},
         ""},
        {"GetMachineLineFeedCounter",
         ScriptCounter<22>,
         CallNamedRead<GetMachineLineFeedCounter>,
         "value=4000000123",
         unread,
         {K::kQuery},
         ""},
        {"ResetLineFeedCounter",
         ScriptNothing,
         CallReset<ResetLineFeedCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetAutoCutCounter",
         ScriptNothing,
         CallReset<ResetAutoCutCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetHeadEnergizationCounter",
         ScriptNothing,
         CallReset<ResetHeadEnergizationCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetProductActiveTimeCounter",
         ScriptNothing,
         CallReset<ResetProductActiveTimeCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetMachineLineFeedCounter",
         ScriptNothing,
         CallReset<ResetMachineLineFeedCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetFrontSlipCharCounter",
         ScriptNothing,
         CallReset<ResetFrontSlipCharCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetBackSlipCharCounter",
         ScriptNothing,
         CallReset<ResetBackSlipCharCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetReadMicrCounter",
         ScriptNothing,
         CallReset<ResetReadMicrCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetReadMicrCounterOrvik",
         ScriptNothing,
         CallReset<ResetReadMicrCounterOrvik>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetASFCounter", ScriptNothing, CallReset<ResetASFCounter>, "", "", {K::kReset}, ""},
        {"ResetCheckScanCounter",
         ScriptNothing,
         CallReset<ResetCheckScanCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"ResetCardScanCounter",
         ScriptNothing,
         CallReset<ResetCardScanCounter>,
         "",
         "",
         {K::kReset},
         ""},
        {"GetMaintenanceCounterValue", ScriptCounterRecord, CallCounterRecord, kCounterRecord, "",
         Exchanges(24, K::kQuery), ""},
        {"GetPrinterInfo",
         ScriptPrinterInfo,
         CallPrinterInfo,
         "length=3 buffer=41 42 43 EE EE EE EE EE",
         "length=" + Number(kUnset) + " buffer=EE EE EE EE EE EE EE EE",
         {K::kQuery},
         ""},
        {"GetMaintenanceCounter",
         ScriptDirectCounter,
         CallDirectCounter,
         "value=4000000000",
         "value=0",
         {K::kDirectRead},
         ""},
        {"ResetMaintenanceCounter", ScriptNothing, CallDirectReset, "", "", {K::kReset}, ""},
    };
    return rows;
}

namespace {

// A new step is recognized by the first port call it makes: the status check before an exchange,
// or the read of the port's name.
bool StartsStep(const std::string& line) {
    return line == "CheckStatus" || line == "Name";
}

// A write's line carries its bytes after the word, so it is matched by its first six characters,
// and a read's line as a whole.
bool ContinuesStep(const std::string& line) {
    return line == "Read" || line.compare(0, 6, "Write ") == 0;
}

// The pair of lines around a step of the kind, if it has one.
bool Bracket(StepKind kind, const char** open, const char** close) {
    // The dip read is enclosed by progress reports, the direct read by Begin and End. For the
    // other kinds the pointers stay as they were, so they may be used only after true.
    if (kind == StepKind::kDip) {
        *open = "Progress 0";
        *close = "Progress 100";
        return true;
    }
    if (kind == StepKind::kDirectRead) {
        *open = "Begin";
        *close = "End";
        return true;
    }
    return false;
}

}  // namespace

// Cuts a trace into steps, each with its lines and the allocations made in it. For the dip lines
// Progress 0, CheckStatus, Write, Read, Progress 100 the step starts at 1, its read is 3, its end
// is 4, one past the last line, and the bracket is 0 and 4.
std::vector<StepSpan> FindSteps(const RunTrace& trace, const std::vector<StepKind>& kinds) {
    const std::vector<std::string>& lines = trace.lines;
    std::vector<StepSpan> steps;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!StartsStep(lines[i])) continue;
        // The number of steps found so far is the index of this one. Steps beyond the given kinds
        // count as plain queries.
        const StepKind kind = steps.size() < kinds.size() ? kinds[steps.size()] : StepKind::kQuery;
        StepSpan step{kind, i, i + 1, StepSpan::kNone, StepSpan::kNone, StepSpan::kNone, 0, 0};
        while (step.end < lines.size() && ContinuesStep(lines[step.end])) ++step.end;
        // Looks on past step.end, up to the next step, because a pause between the write and the
        // read ends the unbroken run of lines but not the step. Without a read the field stays
        // kNone.
        for (size_t j = i + 1; j < lines.size() && !StartsStep(lines[j]); ++j) {
            if (lines[j] == "Read") {
                step.read = j;
                break;
            }
        }
        const char* open = nullptr;
        const char* close = nullptr;
        // Both lines must be there, directly around the step, or neither is recorded. The checks
        // on i and step.end keep the lookups inside the list when the step is first or last.
        if (Bracket(step.kind, &open, &close) && i > 0 && lines[i - 1] == open &&
            step.end < lines.size() && lines[step.end] == close) {
            step.open = i - 1;
            step.close = step.end;
        }
        // made[i] is the count before this line's call, so with 4 made so far the step's first
        // allocation is number 5, the number FailNth would take.
        step.firstAllocation = trace.made[i] + 1;
        steps.push_back(step);
    }
    // A second pass, because a step ends where the next begins, and the last one runs to the
    // total. A step without allocations gets a last number one below its first, an empty range.
    // Allocations before the first step belong to none.
    for (size_t s = 0; s < steps.size(); ++s) {
        steps[s].lastAllocation =
            s + 1 < steps.size() ? steps[s + 1].firstAllocation - 1 : trace.totalMade;
    }
    return steps;
}

// The port's callback and the thread's active log both point into this object, so it must stay at
// its address while in use and be destroyed on the thread that made it.
ExportBench::ExportBench() {
    port.onCall = [this] { Note(); };
    EventLog::Active() = &log;
}

ExportBench::~ExportBench() {
    // Keeps later pauses from reaching a log that is gone. It sets null and not the log active
    // before, so use one bench at a time on a thread.
    EventLog::Active() = nullptr;
}

PrnInfoHandle ExportBench::Open() {
    PrnInfoHandle handle = Initialize(&port);
    // The callback gets this bench as its context, so the handle must not report progress after
    // the bench is gone. The destructor does not finalize the handle; that is left to the caller.
    if (handle != nullptr) RegisterCallback(handle, NoteProgress, this);
    return handle;
}

// Drops what earlier calls recorded, then scripts the port for this row. The log and the notes
// have to be cleared together, since a note refers to a line by its position.
void ExportBench::Prepare(const ExportScript& row) {
    port.Reset();
    row.script(port);
    log.Clear();
    m_notes.clear();
}

int32_t ExportBench::Run(const ExportScript& row, PrnInfoHandle handle, std::string* outputs) {
    Prepare(row);
    return Call(row, handle, outputs);
}

// Does not restart the allocation count: Made runs from the last FailNth or Off on this thread.
// The numbers in a trace suit FailNth only if the count was restarted just before the call. To arm
// a failure, do it between Prepare and this.
int32_t ExportBench::Call(const ExportScript& row, PrnInfoHandle handle, std::string* outputs) {
    const int32_t result = row.call(handle, &port, outputs);
    // A closing note at the position after the last line, which gives Trace the total, including
    // allocations made after the last port call.
    m_notes.emplace_back(log.Lines().size(), alloc_failure::Made());
    return result;
}

// Merges the notes into one count per line. With four lines and the notes (0, 0), (1, 2), (3, 5)
// and the closing (4, 6), the counts are 0, 2, 2, 5 and the total is 6. This relies on the notes
// being in order of position, which holds because the log only grows between two clears.
RunTrace ExportBench::Trace() const {
    RunTrace trace;
    trace.lines = log.Lines();
    trace.made.assign(trace.lines.size(), 0);
    uint64_t made = 0;
    size_t next = 0;
    for (size_t i = 0; i < trace.lines.size(); ++i) {
        // A line nobody noted (a pause) follows the count of the line before it.
        while (next < m_notes.size() && m_notes[next].first < i) ++next;
        if (next < m_notes.size() && m_notes[next].first == i) made = m_notes[next].second;
        trace.made[i] = made;
    }
    trace.totalMade = m_notes.empty() ? 0 : m_notes.back().second;
    return trace;
}

void PRNINFO_CALL ExportBench::NoteProgress(int32_t percent, void* bench) {
    ExportBench* self = static_cast<ExportBench*>(bench);
    // Must come before Add: the note takes the log's present size as the position of the line
    // about to be written. The other way round the count would go to the line after it.
    self->Note();
    self->log.Add("Progress " + std::to_string(percent));
}

// Pairs the position of the next line with the non-throwing allocations made so far. The bench's
// own strings and vectors use the throwing new, so recording does not disturb the count.
void ExportBench::Note() {
    m_notes.emplace_back(log.Lines().size(), alloc_failure::Made());
}
