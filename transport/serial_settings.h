// SPDX-License-Identifier: Apache-2.0
// The line settings of a serial: URI, the same on every system.
#ifndef PRNINFO_TRANSPORT_SERIAL_SETTINGS_H
#define PRNINFO_TRANSPORT_SERIAL_SETTINGS_H

#include <cstdint>
#include <string>

#include "link_options.h"

namespace prninfo::transport {

enum class Parity { kNone, kEven, kOdd };
enum class FlowControl { kNone, kRtsCts, kDsrDtr, kXonXoff };

struct SerialSettings {
    uint32_t baud = 9600;
    Parity parity = Parity::kNone;
    int dataBits = 8;
    int stopBits = 1;
    FlowControl flow = FlowControl::kNone;
};

// Throws UriError for a value out of its set.
SerialSettings ReadSerialSettings(OptionReader& reader);

// The default quiet gap: four character times at the line's speed, at least kDefaultGap.
Milliseconds DefaultSerialGap(const SerialSettings& settings);

// "9600 8N1, flow none", for messages.
std::string DescribeSettings(const SerialSettings& settings);

}  // namespace prninfo::transport

#endif
