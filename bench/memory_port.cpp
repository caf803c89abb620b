// SPDX-License-Identifier: Apache-2.0
#include "memory_port.h"

#include <cstring>

namespace bench {

namespace {

// Replies as a receipt printer frames them: 5F text 00, or 3D code data 00.
constexpr uint8_t kMaker[] = "_Maker Co.";
constexpr uint8_t kSerial[] = "_A1B2C3D4E5";
constexpr uint8_t kFirmware[] = "_1.05 ESC";
constexpr uint8_t kFonts[] = "_KANJI JAPANESE";
constexpr uint8_t kDipSwitches[] = {0x5F, 0x01, 0x02, 0x03, 0x04, 0x00};  // also the flag pair
constexpr uint8_t kStatusFlags[] = {0x3D, 0x21, 0x28, 0x20, 0x01, 0x00};
constexpr uint8_t kNumber[] = "_77";
constexpr uint8_t kSingleFlag[] = {0x3D, 0x60, 0x01, 0x00};
constexpr uint8_t kPaperInfo[] = {0x3D, 0x6E, 0x03, 0x00};
// A bare byte with neither the opening code nor the closing 00 of the other replies.
constexpr uint8_t kDeviceIdAsksForNumber[] = {0x01};
constexpr uint8_t kDeviceIdNumber[] = {0x3D, 0x24, 0x31, 0x32, 0x00};
// The value is above 2147483647 but below 4294967296, so it fits a uint32_t and not an int32_t.
constexpr uint8_t kCounter[] = "_4000000123";

// The terminating 00 of a string literal is the reply's own closing byte.
template <size_t N>
constexpr Reply Of(const uint8_t (&bytes)[N]) {
    // Read delivers a reply whole or not at all, so a longer one would stay pending and be counted
    // as a poll.
    static_assert(N <= PORT_READ_CHUNK, "a reply must fit in the first read");
    return Reply{bytes, static_cast<uint32_t>(N)};
}

// Writes known only for a selector without a reply; the caller must have set it to true before.
Reply InformationReply(uint8_t selector, bool* known) {
    switch (selector) {
        case 0x42:
            return Of(kMaker);
        case 0x44:
            return Of(kSerial);
        case 0x41:
            return Of(kFirmware);
        case 0x45:
            return Of(kFonts);
        case 0x6F:
        case 0x70:
            return Of(kDipSwitches);
        case 0x21:
            return Of(kStatusFlags);
        case 0x74:
            return Of(kNumber);
        case 0x60:
            return Of(kSingleFlag);
        case 0x6E:
            return Of(kPaperInfo);
        case 0x01:
            return Of(kDeviceIdAsksForNumber);
        case 0x24:
            return Of(kDeviceIdNumber);
        default:
            *known = false;
            return Reply{nullptr, 0};
    }
}

// Widens each char to a 16-bit unit, closing zero included. No capacity is passed, so the buffer
// must hold at least 11 units: ten characters and the zero.
uint32_t PRNINFO_CALL NameOfPrinter(uint16_t* buffer) {
    static const char kName[] = "Receipt 80";
    for (size_t i = 0; i < sizeof kName; ++i) buffer[i] = static_cast<uint8_t>(kName[i]);
    return PORT_OK;
}

}  // namespace

// Matches on the exact length, so a command must arrive in a single Write; its halves would each
// count as unknown.
Reply AnswerTo(const uint8_t* command, uint32_t length, bool* known) {
    *known = true;
    if (length == 3 && command[0] == 0x1D && command[1] == 0x49) {
        return InformationReply(command[2], known);
    }
    // The counter number in the fifth byte is ignored, so all counters read the same value. A
    // reset (0x30) is known but has an empty reply, unlike the unknown command below.
    if (length == 6 && command[0] == 0x1D && command[1] == 0x67) {
        if (command[2] == 0x32) return Of(kCounter);
        if (command[2] == 0x30) return Reply{nullptr, 0};
    }
    *known = false;
    return Reply{nullptr, 0};
}

// NameOfPrinter touches neither the pending reply nor the traffic, so calling it leaves the counts
// as they were.
MemoryPort::MemoryPort() {
    m_hNameProvider = 1;
    m_pfnGetPrinterName = &NameOfPrinter;
}

uint32_t MemoryPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t) {
    ++traffic.reads;
    // A buffer that is too small also counts as a poll and leaves the reply pending for a larger
    // read.
    if (m_pending.length == 0 || capacity < m_pending.length) {
        ++traffic.polls;
        *count = 0;
        return PORT_OK;
    }
    std::memcpy(buffer, m_pending.bytes, m_pending.length);
    *count = m_pending.length;
    traffic.bytesIn += m_pending.length;
    // Each reply is delivered once; another Read before the next Write finds nothing.
    m_pending = Reply{nullptr, 0};
    return PORT_OK;
}

uint32_t MemoryPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count, uint32_t) {
    ++traffic.writes;
    traffic.bytesOut += length;
    *count = length;
    bool known = true;
    // The answer replaces any reply not yet read. An unknown command still returns PORT_OK, but
    // leaves nothing to read.
    m_pending = AnswerTo(bytes, length, &known);
    if (!known) ++traffic.unknown;
    return PORT_OK;
}

// Belongs before a Write: the answer is queued during Write, so a purge after it would discard
// that answer.
uint32_t MemoryPort::PurgeInput() {
    m_pending = Reply{nullptr, 0};
    return PORT_OK;
}

}  // namespace bench
