// SPDX-License-Identifier: Apache-2.0
#include "device_id.h"

#include <cctype>
#include <initializer_list>

namespace prninfo::transport {
namespace {

// Turns a printer's raw ID answer into text and finds single values in it. DeviceIdText yields the
// text, and the two lookups walk its ';'-separated fields through one shared search, each with its
// own list of keys. Keys match in upper or lower case, while values keep theirs.
std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string Upper(std::string text) {
    // The cast matters: toupper is undefined for a negative char, as bytes from 0x80 up are where
    // char is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The first non-empty value of any of keys (upper case).
std::optional<std::string> FieldOfDeviceId(const std::string& id,
                                           std::initializer_list<const char*> keys) {
    size_t start = 0;
    while (start < id.size()) {
        size_t end = id.find(';', start);
        if (end == std::string::npos) end = id.size();
        std::string field = id.substr(start, end - start);
        size_t colon = field.find(':');
        if (colon != std::string::npos) {
            std::string key = Upper(Trim(field.substr(0, colon)));
            std::string value = Trim(field.substr(colon + 1));
            for (const char* wanted : keys) {
                // The order of the fields decides, not that of keys, and an empty value is passed
                // over: "MDL:;MODEL:X1;" gives X1.
                if (key == wanted && !value.empty()) return value;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ModelOfDeviceId(const std::string& id) {
    return FieldOfDeviceId(id, {"MDL", "MODEL"});
}

std::optional<std::string> SerialOfDeviceId(const std::string& id) {
    return FieldOfDeviceId(id, {"SN", "SERN", "SERIALNUMBER"});
}

std::string DeviceIdText(const uint8_t* answer, size_t size) {
    if (size < 2) return "";
    // 00 0A means 10 bytes with the length itself, so 8 bytes of text.
    size_t length = (static_cast<size_t>(answer[0]) << 8) | answer[1];
    if (length < 2) return "";
    if (length > size) length = size;
    std::string text(reinterpret_cast<const char*>(answer + 2), length - 2);
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace prninfo::transport
