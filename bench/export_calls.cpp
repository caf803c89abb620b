// SPDX-License-Identifier: Apache-2.0
#include "export_calls.h"

namespace bench {

namespace {

// Gives every export the benchmarks run one shape: a function that takes a handle and returns the
// result code. Where an export needs more, a wrapper supplies the buffers and arguments, drops the
// values read and passes the code on. The harnesses loop over the named table of these calls,
// while the two record calls can also be made by name. The counter record's raw commands are built
// here too, so the same exchanges can be timed without the library.
constexpr uint32_t kAllInformationBits =
    PIF_SERIAL_NUMBER | PIF_PRINTER_NAME | PIF_MAKER_NAME | PIF_FIRMWARE_VERSION |
    PIF_ADDITIONAL_FONTS | PIF_STATUS_FLAGS_8 | PIF_STATUS_FLAGS_9 | PIF_STATUS_FLAGS_12 |
    PIF_DIP_SWITCH | PIF_NUMERIC_INFO | PIF_FLAG_PAIR | PIF_SINGLE_FLAG | PIF_STATUS_FLAG_4 |
    PIF_PAPER_INFO;

// Twelve bits at two reads each give the 24 entries of kCounterRecordNumbers. A bit added here
// needs its pair there and a larger kCounterRecordExchanges, or the port-only run no longer
// matches the record.
constexpr uint32_t kAllCounterBits = MCF_MACHINE_LINE_FEED | MCF_LINE_FEED | MCF_AUTO_CUT |
                                     MCF_HEAD_ENERGIZATION | MCF_PRODUCT_ACTIVE_TIME |
                                     MCF_FRONT_SLIP_CHAR | MCF_BACK_SLIP_CHAR | MCF_READ_MICR |
                                     MCF_ASF | MCF_CHECK_SCAN | MCF_CARD_SCAN | MCF_READ_MICR_ORVIK;

// Counter numbers of the record's reads, current then cumulative (+128) for each request bit.
constexpr uint8_t kCounterRecordNumbers[kCounterRecordExchanges] = {
    22, 150, 20, 148, 50, 178, 21, 149, 70, 198, 11, 139,
    41, 169, 60, 188, 60, 188, 61, 189, 62, 190, 63, 191};

constexpr int32_t kTextCapacity = 64;

int32_t CallPrinterName(PrnInfoHandle handle) {
    char name[kTextCapacity];
    return GetPrinterName(handle, name, kTextCapacity);
}

int32_t CallFirmVer(PrnInfoHandle handle) {
    char version[kTextCapacity];
    return GetFirmVer(handle, version, kTextCapacity);
}

// The selector is a template argument because ExportCall has room for the handle only; each value
// makes its own plain function for the table.
template <int32_t Selector>
int32_t CallDipSwitch(PrnInfoHandle handle) {
    uint16_t first = 0;
    uint16_t second = 0;
    return GetDipSwitchValue(handle, &first, &second, Selector);
}

int32_t CallDeviceId(PrnInfoHandle handle) {
    int32_t id = 0;
    return GetDeviceID(handle, &id);
}

// Taking the getter as a template argument turns each one into a separate ExportCall without a
// lambda or stored state. The getter's type must match exactly, calling convention included.
template <int32_t(PRNINFO_CALL* Read)(PrnInfoHandle, uint32_t*)>
int32_t CallCounter(PrnInfoHandle handle) {
    uint32_t value = 0;
    return Read(handle, &value);
}

int32_t CallPrinterInfo(PrnInfoHandle handle) {
    uint8_t serial[32];
    uint32_t length = 0;
    return GetPrinterInfo(handle, 0x44, serial, sizeof serial, &length);
}

int32_t CallDirectCounter(PrnInfoHandle handle) {
    uint32_t value = 0;
    return GetMaintenanceCounter(handle, 20, 1, &value);
}

int32_t CallDirectReset(PrnInfoHandle handle) {
    return ResetMaintenanceCounter(handle, 22);
}

}  // namespace

int32_t CallInformationRecord(PrnInfoHandle handle) {
    PrinterInformationRecord record = {};
    // The flags select what is read, so they must be set after the zeroing and before the call.
    record.nRequestFlags = kAllInformationBits;
    return GetPrinterInformation(handle, &record, 1);
}

int32_t CallCounterRecord(PrnInfoHandle handle) {
    MaintenanceCounterRecord record = {};
    record.nRequestFlags = kAllCounterBits;
    return GetMaintenanceCounterValue(handle, &record);
}

// The exchange must lie in 0 to 23, as the index is not checked, and command must have room for
// six bytes. Exchange 1 picks number 150 (0x96) and gives 1D 67 32 00 96 00.
void CounterRecordCommand(int exchange, uint8_t command[6]) {
    const uint8_t bytes[6] = {0x1D, 0x67, 0x32, 0x00, kCounterRecordNumbers[exchange], 0x00};
    for (int i = 0; i < 6; ++i) command[i] = bytes[i];
}

// Exports that already take just a handle stand here directly. The names label benchmarks and
// callgrind dumps, so the two dip switch rows carry a suffix to stay apart.
const ExportCase kExportCases[] = {
    {"GetPrinterInformation", CallInformationRecord},
    {"ResetLineFeedCounter", ResetLineFeedCounter},
    {"ResetAutoCutCounter", ResetAutoCutCounter},
    {"ResetHeadEnergizationCounter", ResetHeadEnergizationCounter},
    {"ResetProductActiveTimeCounter", ResetProductActiveTimeCounter},
    {"GetLineFeedCounter", CallCounter<GetLineFeedCounter>},
    {"GetAutoCutCounter", CallCounter<GetAutoCutCounter>},
    {"GetHeadEnergizationCounter", CallCounter<GetHeadEnergizationCounter>},
    {"GetProductActiveTimeCounter", CallCounter<GetProductActiveTimeCounter>},
    {"GetMaintenanceCounterValue", CallCounterRecord},
    {"GetPrinterName", CallPrinterName},
    {"ResetMachineLineFeedCounter", ResetMachineLineFeedCounter},
    {"GetMachineLineFeedCounter", CallCounter<GetMachineLineFeedCounter>},
    {"GetDipSwitchValue/0", CallDipSwitch<0>},
    {"GetDipSwitchValue/1", CallDipSwitch<1>},
    {"ResetFrontSlipCharCounter", ResetFrontSlipCharCounter},
    {"ResetBackSlipCharCounter", ResetBackSlipCharCounter},
    {"ResetReadMicrCounter", ResetReadMicrCounter},
    {"GetDeviceID", CallDeviceId},
    {"ResetReadMicrCounterOrvik", ResetReadMicrCounterOrvik},
    {"ResetASFCounter", ResetASFCounter},
    {"ResetCheckScanCounter", ResetCheckScanCounter},
    {"ResetCardScanCounter", ResetCardScanCounter},
    {"GetFirmVer", CallFirmVer},
    {"GetPrinterInfo", CallPrinterInfo},
    {"GetMaintenanceCounter", CallDirectCounter},
    {"ResetMaintenanceCounter", CallDirectReset},
};
// Counted here because the header declares the array without a bound, so sizeof cannot be used on
// it elsewhere. It is a compile-time constant, ready when RegisterExports reads it during static
// initialization.
const int kExportCaseCount = sizeof kExportCases / sizeof kExportCases[0];

}  // namespace bench
