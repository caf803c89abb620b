// How a simulated device misbehaves: when and how it answers, and what it refuses. The same
// options come from a profile's "faults" object, from a sim: target's query string and from the
// command line of prninfo-sim.
#ifndef PRNINFO_SIM_FAULTS_H
#define PRNINFO_SIM_FAULTS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "command_decoder.h"

namespace prninfo::sim {

// A command the device leaves unanswered: one information selector, one counter number (its
// current and cumulative reads), or every command.
struct SilentRule {
    enum class Kind { All, Information, Counter } kind = Kind::All;
    uint16_t value = 0;
};

struct FaultSettings {
    uint32_t answerMs = 0;    // from the end of a command to the first byte of its reply
    uint32_t jitterMs = 0;    // up to this much more, drawn per reply
    uint32_t splitBytes = 0;  // replies go out in pieces of this many bytes (0: whole)
    uint32_t splitGapMs = 0;  // quiet time between those pieces
    std::vector<SilentRule> silent;
    uint32_t garbageBytes = 0;  // junk bytes sent before each reply
    uint32_t busyMs = 0;        // after each command, writes are refused for this long
    uint32_t dropAfter = 0;     // the link goes down after this many commands (0: never)
    uint32_t baud = 0;          // wire speed, 10 bits a byte (0: no wire time)
    uint32_t seed = 1;          // for the jitter and the garbage

    bool IsSilent(const Command& command) const;
};

// Options that shape the in-process port's reads, as a transport's would.
struct ReadRules {
    uint32_t waitMs = 100;  // first-byte wait after a write
    uint32_t gapMs = 2;     // quiet gap that ends a gather
};

// The names accepted by ApplyOption, for messages and --help.
const std::vector<std::string>& FaultOptionNames();

// Sets one option by name from its text; false and *error naming the option and the problem.
bool ApplyFaultOption(FaultSettings& faults, const std::string& name, const std::string& value,
                      std::string* error);

// "0x41", "41" (hex selector), "info:41", "counter:20", "all"; comma-separated.
bool ParseSilentList(const std::string& text, std::vector<SilentRule>* rules, std::string* error);

}  // namespace prninfo::sim

#endif
