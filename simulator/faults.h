// SPDX-License-Identifier: Apache-2.0
// How a simulated device misbehaves: when and how it answers, what it refuses, and how its
// replies go wrong. The same options come from a profile's "faults" object, from a sim: target's
// query string and from the command line of prninfo-sim.
#ifndef PRNINFO_SIM_FAULTS_H
#define PRNINFO_SIM_FAULTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "command_decoder.h"

namespace prninfo::sim {

// One command or a kind of them: one information selector, one counter number (its current
// and cumulative reads), or every command.
struct CommandRule {
    enum class Kind { All, Information, Counter } kind = Kind::All;
    uint16_t value = 0;

    bool Matches(const Command& command) const;
};

// "all", "info:HH", "counter:N", comma-separated: the commands a fault applies to.
struct CommandList {
    std::vector<CommandRule> rules;

    bool Contains(const Command& command) const;
    bool empty() const { return rules.empty(); }
    size_t size() const { return rules.size(); }
};

// What the in-process port's write gets while the device is busy.
enum class BusyWrite {
    Retry,    // 0x80000007, the accepted bytes counted
    Busy,     // 0x8000000B
    Nothing,  // status 0 having taken no byte
};

// What every in-process call gets once the link has dropped.
enum class DropStatus {
    Offline,   // 0x80000001
    NotReady,  // 0x80000002
};

struct FaultSettings {
    uint32_t answerMs = 0;    // from the end of a command to the first byte of its reply
    uint32_t jitterMs = 0;    // up to this much more, drawn per reply
    uint32_t splitBytes = 0;  // replies go out in pieces of this many bytes (0: whole)
    uint32_t splitGapMs = 0;  // quiet time between those pieces
    CommandList silent;
    uint32_t garbageBytes = 0;  // junk bytes sent before each reply
    uint32_t busyMs = 0;        // after each command, writes are refused for this long
    uint32_t dropAfter = 0;     // the link goes down after this many commands (0: never)
    uint32_t baud = 0;          // wire speed, 10 bits a byte (0: no wire time)
    uint32_t seed = 1;          // for the jitter and the junk bytes

    // Replies gone wrong, each for the commands listed and the replies it can change.
    CommandList noEnd;        // the closing 00 left off
    CommandList noDigits;     // a counter read answered 5F 00
    CommandList letters;      // a counter read answered with a letter among its digits
    CommandList shortDip;     // a DIP-switch block of three bytes
    CommandList dipZero;      // a DIP-switch block with 00 as its third byte
    CommandList shortNumber;  // the number as one character
    CommandList noHeader;     // a text reply without its 5F
    CommandList twice;        // the reply sent twice, the copy right behind it
    uint32_t strayBytes = 0;  // junk bytes nobody asked for after each reply
    // How long the device has been idle after the reply when they come (0: right behind it); a
    // command it answers before then cancels them.
    uint32_t strayAfterMs = 0;

    // The in-process port's own statuses; links over TCP and the pty have none of these.
    uint32_t partialWrite = 0;  // each write takes at most this many bytes (0: all)
    BusyWrite busyWrite = BusyWrite::Retry;
    DropStatus dropStatus = DropStatus::Offline;
    bool pendingReads = false;  // a read while a reply is still on its way says 0x8000000D

    bool IsSilent(const Command& command) const { return silent.Contains(command); }
};

// Options that shape the in-process port's reads, as a transport's would.
struct ReadRules {
    uint32_t waitMs = 100;  // first-byte wait after a write
    uint32_t gapMs = 2;     // quiet gap that ends a gather
};

// The names accepted by ApplyFaultOption, for messages and --help.
const std::vector<std::string>& FaultOptionNames();

// Sets one option by name from its text; false and *error naming the option and the problem.
bool ApplyFaultOption(FaultSettings& faults, const std::string& name, const std::string& value,
                      std::string* error);

// "0x41", "41" (hex selector), "info:41", "counter:20", "all"; comma-separated. `option` names
// the option in the message.
bool ParseCommandList(const std::string& option, const std::string& text, CommandList* list,
                      std::string* error);

}  // namespace prninfo::sim

#endif
