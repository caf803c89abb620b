// SPDX-License-Identifier: Apache-2.0
// What one simulated device is: identity, configuration, counters and how it answers. Profiles
// are JSON files; the built-in ones are compiled in.
#ifndef PRNINFO_SIM_PROFILE_H
#define PRNINFO_SIM_PROFILE_H

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"

namespace prninfo::sim {

struct ProfileCounter {
    std::string name;
    uint16_t number = 0;  // its cumulative value is read under number + 128
    uint32_t current = 0;
    uint32_t cumulative = 0;
};

struct StatusFlags {
    bool flag1 = false, flag2 = false, flag3 = false, flag4 = false;
};

// Answer to the device-ID query: one byte, or 1 and then the number on the second query.
struct DeviceId {
    bool extended = false;
    uint8_t byte = 0;
    int32_t number = 0;
};

struct Paper {
    int widthMm = 80;         // 58 or 80
    int resolutionDpi = 180;  // 180 or 203
};

// Answer to a selector of the information command not covered by the fields above.
struct OtherInformation {
    bool rawByte = false;  // one byte, no framing
    uint8_t byte = 0;
    std::string text;  // underscore block
};

struct Profile {
    std::string source;  // the file, or "built-in NAME"
    std::string name;
    std::string description;
    std::string printerName;               // offered through the port's name function
    std::map<uint8_t, std::string> texts;  // by selector: serial, maker, firmware, fonts
    std::array<std::optional<std::array<uint16_t, 2>>, 2> dipSwitches;  // selector 0, other
    std::optional<StatusFlags> statusFlags;
    std::optional<bool> singleFlag;
    std::optional<int32_t> number;
    std::optional<DeviceId> deviceId;
    std::optional<Paper> paper;
    std::map<uint8_t, OtherInformation> otherInformation;
    std::optional<std::string> markerText;
    std::vector<ProfileCounter> counters;
    FaultSettings faults;  // the answer time among them
};

// Text selectors of the information command.
constexpr uint8_t kSelectorSerial = 0x44;
constexpr uint8_t kSelectorMaker = 0x42;
constexpr uint8_t kSelectorFirmware = 0x41;
constexpr uint8_t kSelectorFonts = 0x45;

// Parses and checks a profile; on failure false and *error naming the source, the field and the
// problem ("receipt.json: counters.line_feed.current: must be a number from 0 to 4294967295").
bool ParseProfile(const std::string& json, const std::string& source, Profile* profile,
                  std::string* error);
bool LoadProfileFile(const std::string& path, Profile* profile, std::string* error);
// A built-in name or a file path (anything with a '/' or ending in ".json").
bool LoadProfile(const std::string& nameOrPath, Profile* profile, std::string* error);

std::vector<std::string> BuiltinProfileNames();
// The JSON text of a built-in profile, or nullptr.
const char* BuiltinProfileText(const std::string& name);

// The counter numbers known by name; a profile may give other names with a "number".
const std::map<std::string, uint16_t>& KnownCounterNumbers();

}  // namespace prninfo::sim

#endif
