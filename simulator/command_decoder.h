// SPDX-License-Identifier: Apache-2.0
// Turns the bytes a client writes into the commands this device understands. Input is outside
// input: any split, garbage between commands, truncated or unknown commands. The decoder holds at
// most one command's worth of bytes and resynchronises on the next valid command.
#ifndef PRNINFO_SIM_COMMAND_DECODER_H
#define PRNINFO_SIM_COMMAND_DECODER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace prninfo::sim {

enum class CommandKind {
    Information,   // 1D 49 n
    MarkerQuery,   // 10 14 12 00 03
    CounterRead,   // 1D 67 32 00 nL nH
    CounterReset,  // 1D 67 30 00 nL nH
};

struct Command {
    CommandKind kind = CommandKind::Information;
    uint8_t selector = 0;  // Information only
    uint16_t number = 0;   // counter commands only
    std::vector<uint8_t> bytes;
};

// One line for logs: "info 41", "counter read 148", "counter reset 20", "marker query".
std::string DescribeCommand(const Command& command);

class CommandDecoder {
public:
    // Feeds bytes; every command completed by them goes to `onCommand`, in order.
    void Feed(const uint8_t* bytes, size_t length,
              const std::function<void(const Command&)>& onCommand);
    // Bytes passed over because no command starts with them.
    uint64_t DiscardedBytes() const { return m_discarded; }
    size_t PendingBytes() const { return m_length; }
    void Reset() { m_length = 0; }

    static constexpr size_t kLongestCommand = 6;

private:
    enum class Match { Partial, Complete, None };
    Match Classify() const;
    Command Decode() const;

    uint8_t m_pending[kLongestCommand] = {};
    size_t m_length = 0;
    uint64_t m_discarded = 0;
};

}  // namespace prninfo::sim

#endif
