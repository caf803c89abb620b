// SPDX-License-Identifier: Apache-2.0
#include "every_export.h"

#include <algorithm>
#include <functional>

#include "prninfo.h"

namespace {

// Calls the library's exports one after another on a single handle and turns each call's result
// code, with whatever the call wrote, into one line of text. Small helpers cover the recurring
// shapes: a record of strings and numbers, a record printed as a row of 32-bit words, and a lone
// 32-bit value; null strings print as "(null)". Both entry points open a handle on the caller's
// port, make their calls in source order and finalize the handle before returning. A failing call
// still adds its line, so positions stay the same between runs. The resets come after the counter
// reads because they change what those reads return.
std::string Text(const char* text) {
    return text == nullptr ? "(null)" : std::string(text);
}

// The strings are copied into the line while the handle is still open, so the result does not
// depend on the memory the record points to.
std::string Information(PrnInfoHandle handle) {
    // Zeroed first, so a part the call leaves alone prints as 0 or "(null)" and not as leftover
    // stack contents.
    PrinterInformationRecord record{};
    record.nRequestFlags = 0x00F3131Fu;
    int32_t code = GetPrinterInformation(handle, &record, 0);
    return std::to_string(code) + " " + Text(record.pszSerialNumber) + "|" +
           Text(record.pszPrinterName) + "|" + Text(record.pszMakerName) + "|" +
           Text(record.pszFirmwareVersion) + "|" + Text(record.pszAdditionalFonts) + " " +
           std::to_string(record.nDipSwitch1) + " " + std::to_string(record.nDipSwitch2) + " " +
           std::to_string(record.nStatusFlag1) + " " + std::to_string(record.nStatusFlag2) + " " +
           std::to_string(record.nStatusFlag3) + " " + std::to_string(record.nNumericInfo) + " " +
           std::to_string(record.nPairFlag1) + " " + std::to_string(record.nPairFlag2) + " " +
           std::to_string(record.nSingleFlag) + " " + std::to_string(record.nStatusFlag4) + " " +
           std::to_string(record.nPaperWidth) + " " + std::to_string(record.nResolution);
}

// Prints the whole record in memory order, including the request flags as they stand after the
// call. The record must consist of 32-bit fields only: a narrower field or padding would be
// printed as part of a word.
std::string Counters(PrnInfoHandle handle, uint32_t flags) {
    MaintenanceCounterRecord record{};
    record.nRequestFlags = flags;
    int32_t code = GetMaintenanceCounterValue(handle, &record);
    std::string line = std::to_string(code);
    const uint32_t* fields = reinterpret_cast<const uint32_t*>(&record);
    for (size_t i = 0; i < sizeof record / sizeof(uint32_t); ++i) {
        line += " " + std::to_string(fields[i]);
    }
    return line;
}

// The call first, then its output: argument evaluation order is unspecified.
template <typename Call>
std::string Value(Call call) {
    // Starts at 0, so a call that fails without writing still prints a defined value after its
    // code.
    uint32_t value = 0;
    int32_t code = call(&value);
    return std::to_string(code) + " " + std::to_string(value);
}

}  // namespace

std::vector<std::string> RunInformationExports(CDevicePort* port) {
    PrnInfoHandle handle = Initialize(port);
    // The information call runs while the vector is being built, so its exchange with the device
    // comes before the device ID's.
    std::vector<std::string> lines = {"GetPrinterInformation " + Information(handle)};
    int32_t deviceId = 0;
    int32_t code = GetDeviceID(handle, &deviceId);
    lines.push_back("GetDeviceID " + std::to_string(code) + " " + std::to_string(deviceId));
    lines.push_back("GetLineFeedCounter " +
                    Value([&](uint32_t* out) { return GetLineFeedCounter(handle, out); }));
    Finalize(&handle);
    return lines;
}

std::vector<std::string> RunEveryExport(CDevicePort* port) {
    PrnInfoHandle handle = Initialize(port);
    std::vector<std::string> lines;
    // Joins name and result with one space: "GetAutoCutCounter" and "1 250" become
    // "GetAutoCutCounter 1 250".
    auto add = [&lines](const char* name, const std::string& result) {
        lines.push_back(std::string(name) + " " + result);
    };
    char text[300] = {};
    add("GetPrinterInformation", Information(handle));
    int32_t named = GetPrinterName(handle, text, sizeof text);
    add("GetPrinterName", std::to_string(named) + " " + text);
    // Reuses the buffer of the printer name, so if this call fails without writing, the line shows
    // the name again.
    int32_t firmware = GetFirmVer(handle, text, sizeof text);
    add("GetFirmVer", std::to_string(firmware) + " " + text);
    int32_t deviceId = 0;
    int32_t code = GetDeviceID(handle, &deviceId);
    add("GetDeviceID", std::to_string(code) + " " + std::to_string(deviceId));
    uint16_t first = 0, second = 0;
    code = GetDipSwitchValue(handle, &first, &second, 0);
    add("GetDipSwitchValue",
        std::to_string(code) + " " + std::to_string(first) + " " + std::to_string(second));
    uint8_t info[128] = {};
    uint32_t length = 0;
    code = GetPrinterInfo(handle, 0x41, info, sizeof info, &length);
    // The text is taken by length because nothing here relies on a terminator. The minimum keeps
    // the read inside the buffer: a reported length of 200 gives 128 characters, and 0 gives an
    // empty text.
    add("GetPrinterInfo",
        std::to_string(code) + " " +
            std::string(reinterpret_cast<char*>(info), std::min<uint32_t>(length, sizeof info)));
    add("GetLineFeedCounter",
        Value([&](uint32_t* out) { return GetLineFeedCounter(handle, out); }));
    add("GetAutoCutCounter", Value([&](uint32_t* out) { return GetAutoCutCounter(handle, out); }));
    add("GetHeadEnergizationCounter",
        Value([&](uint32_t* out) { return GetHeadEnergizationCounter(handle, out); }));
    add("GetProductActiveTimeCounter",
        Value([&](uint32_t* out) { return GetProductActiveTimeCounter(handle, out); }));
    add("GetMachineLineFeedCounter",
        Value([&](uint32_t* out) { return GetMachineLineFeedCounter(handle, out); }));
    add("GetMaintenanceCounter",
        Value([&](uint32_t* out) { return GetMaintenanceCounter(handle, 20, 1, out); }));
    // The same flags are used again after the resets, so the two lines cover the same counters.
    add("GetMaintenanceCounterValue", Counters(handle, 0x0000001Fu));
    // Filling the table sends nothing; each lambda makes its call only when the loop below invokes
    // it. They hold the handle by reference, so they must run before Finalize.
    const std::pair<const char*, std::function<int32_t()>> resets[] = {
        {"ResetLineFeedCounter", [&] { return ResetLineFeedCounter(handle); }},
        {"ResetAutoCutCounter", [&] { return ResetAutoCutCounter(handle); }},
        {"ResetHeadEnergizationCounter", [&] { return ResetHeadEnergizationCounter(handle); }},
        {"ResetProductActiveTimeCounter", [&] { return ResetProductActiveTimeCounter(handle); }},
        {"ResetMachineLineFeedCounter", [&] { return ResetMachineLineFeedCounter(handle); }},
        {"ResetFrontSlipCharCounter", [&] { return ResetFrontSlipCharCounter(handle); }},
        {"ResetBackSlipCharCounter", [&] { return ResetBackSlipCharCounter(handle); }},
        {"ResetReadMicrCounter", [&] { return ResetReadMicrCounter(handle); }},
        {"ResetReadMicrCounterOrvik", [&] { return ResetReadMicrCounterOrvik(handle); }},
        {"ResetASFCounter", [&] { return ResetASFCounter(handle); }},
        {"ResetCheckScanCounter", [&] { return ResetCheckScanCounter(handle); }},
        {"ResetCardScanCounter", [&] { return ResetCardScanCounter(handle); }},
        {"ResetMaintenanceCounter", [&] { return ResetMaintenanceCounter(handle, 50); }},
    };
    // A reset returns no value, so its line is the name and the code alone.
    for (const auto& [name, reset] : resets) add(name, std::to_string(reset()));
    add("after resets", Counters(handle, 0x0000001Fu));
    Finalize(&handle);
    return lines;
}
