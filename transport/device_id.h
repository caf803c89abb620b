// SPDX-License-Identifier: Apache-2.0
// The IEEE 1284 device ID a printer reports ("MFG:Maker;MDL:Model;CMD:...;").
#ifndef PRNINFO_TRANSPORT_DEVICE_ID_H
#define PRNINFO_TRANSPORT_DEVICE_ID_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace prninfo::transport {

// The value of MDL: (or MODEL:), spaces around it trimmed; none when absent or empty.
std::optional<std::string> ModelOfDeviceId(const std::string& id);

// The serial number (SN:, SERN: or SERIALNUMBER:), trimmed; none when absent or empty. Many
// receipt printers leave it out.
std::optional<std::string> SerialOfDeviceId(const std::string& id);

// The ID text of the USB printer class's answer: two bytes of big-endian length (counting
// themselves), then the text; the length is trusted only within the bytes received.
std::string DeviceIdText(const uint8_t* answer, size_t size);

}  // namespace prninfo::transport

#endif
