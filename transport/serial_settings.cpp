// SPDX-License-Identifier: Apache-2.0
#include "serial_settings.h"

#include <algorithm>

namespace prninfo::transport {
namespace {

// A rate added here also needs a case in the POSIX SpeedOf, whose default is taken for 921600.
const std::vector<std::string> kBauds = {"300",    "600",    "1200",  "2400",  "4800",
                                         "9600",   "19200",  "38400", "57600", "115200",
                                         "230400", "460800", "921600"};

}  // namespace

SerialSettings ReadSerialSettings(OptionReader& reader) {
    SerialSettings settings;
    // The choices for baud, data and stop consist of digits only, so their text converts directly
    // to a number.
    settings.baud = static_cast<uint32_t>(std::stoul(reader.Choice("baud", kBauds, "9600")));
    std::string parity = reader.Choice("parity", {"none", "even", "odd"}, "none");
    settings.parity = parity == "even"  ? Parity::kEven
                      : parity == "odd" ? Parity::kOdd
                                        : Parity::kNone;
    settings.dataBits = std::stoi(reader.Choice("data", {"7", "8"}, "8"));
    settings.stopBits = std::stoi(reader.Choice("stop", {"1", "2"}, "1"));
    std::string flow = reader.Choice("flow", {"none", "rtscts", "dsrdtr", "xonxoff"}, "none");
    settings.flow = flow == "rtscts"    ? FlowControl::kRtsCts
                    : flow == "dsrdtr"  ? FlowControl::kDsrDtr
                    : flow == "xonxoff" ? FlowControl::kXonXoff
                                        : FlowControl::kNone;
    return settings;
}

// The quiet time that ends a reply: four characters' time on the wire, but never below
// kDefaultGap. A slow line thus gets a longer gap, so that ordinary spacing between characters
// does not cut a reply short.
Milliseconds DefaultSerialGap(const SerialSettings& settings) {
    // The leading 1 is the start bit. 8N1 makes 10 bits, 7E2 makes 11.
    int bitsPerCharacter =
        1 + settings.dataBits + (settings.parity == Parity::kNone ? 0 : 1) + settings.stopBits;
    // In microseconds, then rounded up to whole milliseconds. At 9600 baud with 10 bits this is
    // 4166, giving 5 ms; at 300 baud it is 133333, giving 134 ms.
    uint64_t fourCharactersUs = 4ull * bitsPerCharacter * 1000000ull / settings.baud;
    auto gap = Milliseconds((fourCharactersUs + 999) / 1000);
    // Matters at high rates: at 921600 baud four characters take 43 microseconds, which rounds up
    // to just 1 ms.
    return std::max(gap, kDefaultGap);
}

// For error messages; the defaults read "9600 8N1, flow none".
std::string DescribeSettings(const SerialSettings& settings) {
    const char* parity = settings.parity == Parity::kEven  ? "E"
                         : settings.parity == Parity::kOdd ? "O"
                                                           : "N";
    const char* flow = settings.flow == FlowControl::kRtsCts    ? "rtscts"
                       : settings.flow == FlowControl::kDsrDtr  ? "dsrdtr"
                       : settings.flow == FlowControl::kXonXoff ? "xonxoff"
                                                                : "none";
    return std::to_string(settings.baud) + " " + std::to_string(settings.dataBits) + parity +
           std::to_string(settings.stopBits) + ", flow " + flow;
}

}  // namespace prninfo::transport
