// SPDX-License-Identifier: Apache-2.0
// A host that uses the library only through its public header, over an in-memory printer:
// identity, configuration and every counter, then one reset and a read back.
#include <cstdio>
#include <string>

#include "memory_printer.h"
#include "prninfo.h"
#include "result_names.h"

namespace {

// Progress arrives during a call; it is shown with the call's result.
std::string g_progress;

// Appends one percentage to the string registered as the callback's context, with a space before
// all but the first: calls with 0, 50 and 100 leave "0 50 100". The context must be a std::string,
// because the cast cannot check it.
void PRNINFO_CALL CollectProgress(int32_t percent, void* progress) {
    std::string& seen = *static_cast<std::string*>(progress);
    seen += (seen.empty() ? "" : " ") + std::to_string(percent);
}

// Prints one result line. The call being reported is made while the arguments are evaluated, so
// its progress is already collected when this body runs.
void Report(const char* call, int32_t code) {
    std::printf("%-28s %s (%d)", call, ResultName(code), code);
    if (!g_progress.empty()) std::printf("  progress: %s", g_progress.c_str());
    std::printf("\n");
    // Emptied here so that the next call's line shows only its own progress.
    g_progress.clear();
}

// Stands in for a null string, which printf's %s must not be given.
const char* Text(const char* s) {
    return s != nullptr ? s : "(not requested)";
}

void ShowIdentity(PrnInfoHandle printer) {
    // Zeroed, so that it prints as an empty string if the first call writes nothing.
    char text[64] = {};
    Report("GetPrinterName", GetPrinterName(printer, text, sizeof text));
    std::printf("  name: %s\n", text);
    Report("GetFirmVer", GetFirmVer(printer, text, sizeof text));
    std::printf("  firmware: %s\n", text);

    // Starting values, printed as they are if the call fails, since Report shows an error but does
    // not stop the host.
    uint16_t first = 0, second = 0;
    Report("GetDipSwitchValue", GetDipSwitchValue(printer, &first, &second, 0));
    std::printf("  DIP switches: %04X %04X\n", first, second);

    int32_t deviceId = 0;
    Report("GetDeviceID", GetDeviceID(printer, &deviceId));
    std::printf("  device ID: %d\n", deviceId);
}

// Asks for many fields in one call. The flags are combined into nRequestFlags before the call, and
// the results are then read from the same record.
void ShowInformationRecord(PrnInfoHandle printer) {
    // Zeroing makes every string pointer null, so a field the call leaves alone prints through
    // Text as "(not requested)" and a number prints as 0.
    PrinterInformationRecord info = {};
    info.nRequestFlags = PIF_SERIAL_NUMBER | PIF_PRINTER_NAME | PIF_MAKER_NAME |
                         PIF_FIRMWARE_VERSION | PIF_ADDITIONAL_FONTS | PIF_STATUS_FLAGS_8 |
                         PIF_DIP_SWITCH | PIF_NUMERIC_INFO | PIF_FLAG_PAIR | PIF_SINGLE_FLAG |
                         PIF_STATUS_FLAG_4 | PIF_PAPER_INFO;
    Report("GetPrinterInformation", GetPrinterInformation(printer, &info, 0));
    std::printf("  serial %s, name %s, maker %s, firmware %s, fonts %s\n",
                Text(info.pszSerialNumber), Text(info.pszPrinterName), Text(info.pszMakerName),
                Text(info.pszFirmwareVersion), Text(info.pszAdditionalFonts));
    std::printf("  DIP %04X %04X, status flags %u %u %u, number %d\n", info.nDipSwitch1,
                info.nDipSwitch2, info.nStatusFlag1, info.nStatusFlag2, info.nStatusFlag3,
                info.nNumericInfo);
    std::printf("  pair flags %u %u, single flag %u, flag 4 %u, paper %d mm at %d dpi\n",
                info.nPairFlag1, info.nPairFlag2, info.nSingleFlag, info.nStatusFlag4,
                info.nPaperWidth, info.nResolution);
}

// Fetches the counters in one call and prints each one's current and cumulative value side by
// side.
void ShowCounters(PrnInfoHandle printer) {
    MaintenanceCounterRecord counters = {};
    counters.nRequestFlags = MCF_MACHINE_LINE_FEED | MCF_LINE_FEED | MCF_AUTO_CUT |
                             MCF_HEAD_ENERGIZATION | MCF_PRODUCT_ACTIVE_TIME | MCF_FRONT_SLIP_CHAR |
                             MCF_BACK_SLIP_CHAR | MCF_READ_MICR | MCF_ASF | MCF_CHECK_SCAN |
                             MCF_CARD_SCAN | MCF_READ_MICR_ORVIK;
    Report("GetMaintenanceCounterValue", GetMaintenanceCounterValue(printer, &counters));
    // The rows copy their numbers out of the record, so the table has to be built after the call
    // has filled it. A new counter needs both its flag above and a row here.
    const struct {
        const char* name;
        uint32_t now, total;
    } rows[] = {
        {"machine line feed", counters.nMachineLineFeed, counters.nMachineLineFeedCumulative},
        {"line feed", counters.nLineFeed, counters.nLineFeedCumulative},
        {"auto-cut", counters.nAutoCut, counters.nAutoCutCumulative},
        {"head energization", counters.nHeadEnergization, counters.nHeadEnergizationCumulative},
        {"active time", counters.nProductActiveTime, counters.nProductActiveTimeCumulative},
        {"front slip chars", counters.nFrontSlipChar, counters.nFrontSlipCharCumulative},
        {"back slip chars", counters.nBackSlipChar, counters.nBackSlipCharCumulative},
        {"MICR reads", counters.nReadMicr, counters.nReadMicrCumulative},
        {"ASF", counters.nASF, counters.nASFCumulative},
        {"check scans", counters.nCheckScan, counters.nCheckScanCumulative},
        {"card scans", counters.nCardScan, counters.nCardScanCumulative},
    };
    for (const auto& row : rows) {
        // Ten columns hold the largest 32-bit value, 4294967295, so the two number columns stay
        // aligned.
        std::printf("  %-18s %10u  cumulative %10u\n", row.name, row.now, row.total);
    }
}

// Reads a counter, resets it and reads it again. It changes the printer's state, which is why main
// runs it after ShowCounters has printed the values as they stood.
void ResetAndReadBack(PrnInfoHandle printer) {
    uint32_t value = 0;
    Report("GetLineFeedCounter", GetLineFeedCounter(printer, &value));
    std::printf("  line feeds: %u\n", value);
    Report("ResetLineFeedCounter", ResetLineFeedCounter(printer));
    Report("GetLineFeedCounter", GetLineFeedCounter(printer, &value));
    std::printf("  line feeds after reset: %u\n", value);
    // Read after the reset, this shows that the two values are separate: MemoryPrinter's reset
    // zeroes the current counter and leaves the cumulative one as it was.
    Report("GetMaintenanceCounter", GetMaintenanceCounter(printer, 20, 1, &value));
    std::printf("  line feeds, cumulative: %u\n", value);

    uint8_t data[32];
    uint32_t length = 0;
    // Sizing call: with no buffer to fill, its use here is the length it reports, which the next
    // call passes as the capacity. The two calls must stay in this order.
    Report("GetPrinterInfo (no buffer)", GetPrinterInfo(printer, 0x42, nullptr, 0, &length));
    Report("GetPrinterInfo", GetPrinterInfo(printer, 0x42, data, length, &length));
    // The precision limits printing to length bytes, so data needs no terminating zero. It is cast
    // because printf takes a precision as an int.
    std::printf("  maker, %u bytes: %.*s\n", length, static_cast<int>(length),
                reinterpret_cast<const char*>(data));
}

}  // namespace

int main() {
    // Declared before the handle is made and destroyed when main returns, so the port outlives the
    // handle, which is finalized first.
    MemoryPrinter port;
    PrnInfoHandle printer = Initialize(&port);
    if (printer == nullptr) {
        std::printf("Initialize: out of memory\n");
        return 1;
    }
    // The context is a namespace-scope string, so it stays valid for as long as the callback is
    // registered.
    Report("RegisterCallback", RegisterCallback(printer, CollectProgress, &g_progress));
    ShowIdentity(printer);
    ShowInformationRecord(printer);
    ShowCounters(printer);
    ResetAndReadBack(printer);
    // Done while the handle is still valid, as Finalize ends its use.
    Report("UnregisterCallback", UnregisterCallback(printer));
    Finalize(&printer);
    return 0;
}
