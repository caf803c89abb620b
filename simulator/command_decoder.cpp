// SPDX-License-Identifier: Apache-2.0
#include "command_decoder.h"

#include <cstdio>
#include <cstring>

namespace prninfo::sim {
namespace {

// Finds commands in a byte stream by keeping the bytes that may still grow into one. Feed adds a
// byte to m_pending and asks Classify: Partial waits for more, Complete goes through Decode to the
// callback, None drops the first byte and asks again. Between bytes m_pending therefore holds a
// true prefix of a command, at most five bytes, so the next byte fits in the six.
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kInformation = 0x49;
constexpr uint8_t kCounter = 0x67;
constexpr uint8_t kCounterReset = 0x30;
constexpr uint8_t kCounterRead = 0x32;
constexpr uint8_t kMarkerQuery[] = {0x10, 0x14, 0x12, 0x00, 0x03};

// Whether the first `length` bytes can still become the counter command (1D 67 f 00 nL nH).
bool CounterPrefixValid(const uint8_t* bytes, size_t length) {
    if (length > 2 && bytes[2] != kCounterReset && bytes[2] != kCounterRead) return false;
    if (length > 3 && bytes[3] != 0x00) return false;
    return true;
}

}  // namespace

std::string DescribeCommand(const Command& command) {
    char text[40];
    switch (command.kind) {
        case CommandKind::Information:
            std::snprintf(text, sizeof text, "info %02X", command.selector);
            break;
        case CommandKind::MarkerQuery:
            std::snprintf(text, sizeof text, "marker query");
            break;
        case CommandKind::CounterRead:
            std::snprintf(text, sizeof text, "counter read %u", command.number);
            break;
        case CommandKind::CounterReset:
            std::snprintf(text, sizeof text, "counter reset %u", command.number);
            break;
    }
    return text;
}

// An empty buffer is Partial, which ends Feed's loop once dropping has used up every byte. The
// selector and the two number bytes may have any value, so a mismatch shows at the latest in a
// command's fixed bytes.
CommandDecoder::Match CommandDecoder::Classify() const {
    const uint8_t* b = m_pending;
    const size_t n = m_length;
    if (n == 0) return Match::Partial;
    if (b[0] == kGs) {
        if (n < 2) return Match::Partial;
        if (b[1] == kInformation) return n == 3 ? Match::Complete : Match::Partial;
        if (b[1] == kCounter) {
            if (!CounterPrefixValid(b, n)) return Match::None;
            return n == 6 ? Match::Complete : Match::Partial;
        }
        return Match::None;
    }
    if (b[0] == kMarkerQuery[0]) {
        // n cannot pass the five bytes of kMarkerQuery here: the query is Complete at five and
        // leaves the buffer at once.
        if (std::memcmp(b, kMarkerQuery, n) != 0) return Match::None;
        return n == sizeof kMarkerQuery ? Match::Complete : Match::Partial;
    }
    return Match::None;
}

// Call only after Classify says Complete: it reads up to m_pending[5] without looking at m_length.
Command CommandDecoder::Decode() const {
    Command command;
    command.bytes.assign(m_pending, m_pending + m_length);
    if (m_pending[0] == kMarkerQuery[0]) {
        command.kind = CommandKind::MarkerQuery;
    } else if (m_pending[1] == kInformation) {
        command.kind = CommandKind::Information;
        command.selector = m_pending[2];
    } else {
        command.kind =
            m_pending[2] == kCounterRead ? CommandKind::CounterRead : CommandKind::CounterReset;
        // Low byte first: 94 00 is 148, 14 01 is 276.
        command.number = static_cast<uint16_t>(m_pending[4] | (m_pending[5] << 8));
    }
    return command;
}

void CommandDecoder::Feed(const uint8_t* bytes, size_t length,
                          const std::function<void(const Command&)>& onCommand) {
    for (size_t i = 0; i < length; ++i) {
        m_pending[m_length++] = bytes[i];
        for (;;) {
            const Match match = Classify();
            if (match == Match::Partial) break;
            if (match == Match::Complete) {
                const Command command = Decode();
                // Emptied before the callback, which gets its own copy of the bytes, so the
                // decoder is ready for the next command while the callback runs.
                m_length = 0;
                onCommand(command);
                break;
            }
            // Not a command: drop its first byte and look again at what follows it.
            std::memmove(m_pending, m_pending + 1, m_length - 1);
            // Dropping one byte rather than the whole buffer keeps a command that starts inside a
            // failed one. In 1D 67 1D 49 41 the third byte rules out a counter command; 1D and 67
            // are discarded, the second 1D stays, and the result is info 41.
            --m_length;
            ++m_discarded;
        }
    }
}

}  // namespace prninfo::sim
