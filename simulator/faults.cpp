// SPDX-License-Identifier: Apache-2.0
#include "faults.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace prninfo::sim {
namespace {

// Turns option names and values into FaultSettings and tells which commands a setting covers.
// Three tables drive the parsing: ApplyFaultOption looks for the name among the lists, the word
// options and the numbers, and the row found says which member to set and what values it takes.
// FaultOptionNames reads the same tables, so a new row is accepted and listed at once. Later,
// CommandList::Contains asks each rule through CommandRule::Matches. A value that fails to parse
// sets *error and leaves the settings unchanged.
bool ParseUnsigned(const std::string& text, int base, uint64_t max, uint64_t* value) {
    // 20 digits are enough for the largest 64-bit value, 18446744073709551615.
    if (text.empty() || text.size() > 20) return false;
    // Checked by hand because strtoull also takes leading spaces, a sign and, in base 16, a 0x
    // prefix; it would turn "-1" into a huge number instead of failing.
    for (char c : text) {
        const bool digit =
            base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!digit) return false;
    }
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would look like a new one.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || parsed > max) return false;
    *value = parsed;
    return true;
}

// Both bounds are inclusive. `max` must fit 32 bits, since ApplyFaultOption narrows the parsed
// value to the uint32_t member; `unit` only words the error message.
struct NumericOption {
    const char* name;
    uint32_t FaultSettings::*field;
    uint64_t min;
    uint64_t max;
    const char* unit;
};

constexpr uint64_t kMaxMs = 600000;

const NumericOption kNumericOptions[] = {
    {"answer", &FaultSettings::answerMs, 0, kMaxMs, "milliseconds"},
    {"jitter", &FaultSettings::jitterMs, 0, kMaxMs, "milliseconds"},
    {"split", &FaultSettings::splitBytes, 0, 65536, "bytes"},
    {"split_gap", &FaultSettings::splitGapMs, 0, kMaxMs, "milliseconds"},
    {"garbage", &FaultSettings::garbageBytes, 0, 4096, "bytes"},
    {"busy", &FaultSettings::busyMs, 0, kMaxMs, "milliseconds"},
    {"drop", &FaultSettings::dropAfter, 0, std::numeric_limits<uint32_t>::max(), "commands"},
    {"baud", &FaultSettings::baud, 0, 4000000, "bits per second"},
    {"seed", &FaultSettings::seed, 0, std::numeric_limits<uint32_t>::max(), "a number"},
    {"stray", &FaultSettings::strayBytes, 0, 4096, "bytes"},
    {"stray_after", &FaultSettings::strayAfterMs, 0, kMaxMs, "milliseconds"},
    {"partial_write", &FaultSettings::partialWrite, 0, 65536, "bytes"},
};

struct ListOption {
    const char* name;
    CommandList FaultSettings::*field;
};

const ListOption kListOptions[] = {
    {"silent", &FaultSettings::silent},
    {"no_end", &FaultSettings::noEnd},
    {"no_digits", &FaultSettings::noDigits},
    {"letters", &FaultSettings::letters},
    {"short_dip", &FaultSettings::shortDip},
    {"dip_zero", &FaultSettings::dipZero},
    {"short_number", &FaultSettings::shortNumber},
    {"no_header", &FaultSettings::noHeader},
    {"twice", &FaultSettings::twice},
};

// Options that take one word of a fixed set.
struct WordOption {
    const char* name;
    std::vector<const char*> words;  // in the order of the setting's values
    // Gets the position of the matched word in `words`; a plain function pointer, so the lambdas
    // in the table cannot capture anything.
    void (*set)(FaultSettings&, size_t index);
};

const WordOption kWordOptions[] = {
    {"busy_write",
     {"retry", "busy", "nothing"},
     [](FaultSettings& f, size_t i) { f.busyWrite = static_cast<BusyWrite>(i); }},
    {"drop_status",
     {"offline", "not_ready"},
     [](FaultSettings& f, size_t i) { f.dropStatus = static_cast<DropStatus>(i); }},
    {"pending", {"0", "1"}, [](FaultSettings& f, size_t i) { f.pendingReads = i == 1; }},
};

// A bare item is a selector in hex, while a counter number is decimal and needs its prefix: "41",
// "0x41" and "info:0x41" all mean selector 0x41, "20" means selector 0x20, and "counter:20"
// counter 20. The item is taken by value because the prefixes are cut off it. On failure the rule
// is left alone.
bool ParseCommandItem(std::string item, CommandRule* rule) {
    if (item == "all") {
        rule->kind = CommandRule::Kind::All;
        return true;
    }
    uint64_t value = 0;
    if (item.rfind("counter:", 0) == 0) {
        if (!ParseUnsigned(item.substr(8), 10, 65535, &value)) return false;
        rule->kind = CommandRule::Kind::Counter;
        rule->value = static_cast<uint16_t>(value);
        return true;
    }
    if (item.rfind("info:", 0) == 0) item = item.substr(5);
    if (item.rfind("0x", 0) == 0 || item.rfind("0X", 0) == 0) item = item.substr(2);
    if (!ParseUnsigned(item, 16, 0xFF, &value)) return false;
    rule->kind = CommandRule::Kind::Information;
    rule->value = static_cast<uint16_t>(value);
    return true;
}

bool ApplyWordOption(FaultSettings& faults, const WordOption& option, const std::string& value,
                     std::string* error) {
    std::string known;
    for (size_t i = 0; i < option.words.size(); ++i) {
        if (value == option.words[i]) {
            option.set(faults, i);
            return true;
        }
        // The list for the error message grows as words fail to match, giving "retry, busy or
        // nothing" for busy_write; a match returns before it is used.
        known += std::string(i == 0                         ? ""
                             : i + 1 == option.words.size() ? " or "
                                                            : ", ") +
                 option.words[i];
    }
    *error = std::string(option.name) + ": '" + value + "' is not " + known;
    return false;
}

}  // namespace

// Marker queries and counter resets are matched by `all` alone. A rule for counter 20 matches
// reads of 20 and 148; the sum is an int, so a high number plus 128 does not wrap round to a low
// one.
bool CommandRule::Matches(const Command& command) const {
    switch (kind) {
        case Kind::All:
            return true;
        case Kind::Information:
            return command.kind == CommandKind::Information && command.selector == value;
        case Kind::Counter:
            // A counter's cumulative value is read under its number + 128.
            return command.kind == CommandKind::CounterRead &&
                   (command.number == value || command.number == value + 128);
    }
    return false;
}

// An empty list contains no command.
bool CommandList::Contains(const Command& command) const {
    for (const CommandRule& rule : rules) {
        if (rule.Matches(command)) return true;
    }
    return false;
}

// Built once, on the first call, in table order: numbers, lists, words. The error for an unknown
// option shows them in this order.
const std::vector<std::string>& FaultOptionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const NumericOption& option : kNumericOptions) all.push_back(option.name);
        for (const ListOption& option : kListOptions) all.push_back(option.name);
        for (const WordOption& option : kWordOptions) all.push_back(option.name);
        return all;
    }();
    return names;
}

bool ParseCommandList(const std::string& option, const std::string& text, CommandList* list,
                      std::string* error) {
    std::vector<CommandRule> parsed;
    size_t start = 0;
    // `<=` lets an empty last item through to be refused: "41," leaves start equal to the size,
    // and the empty item after the comma fails. An empty text fails the same way.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        CommandRule rule;
        if (!ParseCommandItem(item, &rule)) {
            *error = option + ": '" + item +
                     "' is not a command: use all, info:HH (selector in hex) or counter:N";
            return false;
        }
        parsed.push_back(rule);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Added only once every item has parsed, so "41,zz" leaves the list as it was. Items are
    // appended, not replaced: giving an option twice covers the commands of both.
    list->rules.insert(list->rules.end(), parsed.begin(), parsed.end());
    return true;
}

bool ApplyFaultOption(FaultSettings& faults, const std::string& name, const std::string& value,
                      std::string* error) {
    for (const ListOption& option : kListOptions) {
        if (name == option.name)
            return ParseCommandList(name, value, &(faults.*option.field), error);
    }
    for (const WordOption& option : kWordOptions) {
        if (name == option.name) return ApplyWordOption(faults, option, value, error);
    }
    for (const NumericOption& option : kNumericOptions) {
        if (name != option.name) continue;
        uint64_t parsed = 0;
        if (!ParseUnsigned(value, 10, option.max, &parsed) || parsed < option.min) {
            *error = name + ": '" + value + "' is not " + option.unit + " from " +
                     std::to_string(option.min) + " to " + std::to_string(option.max);
            return false;
        }
        // 0 is allowed beside the range from 50 up, a gap that the table's single min and max
        // cannot express.
        if (name == "baud" && parsed != 0 && parsed < 50) {
            *error = "baud: '" + value + "' is below 50 bits per second";
            return false;
        }
        faults.*option.field = static_cast<uint32_t>(parsed);
        return true;
    }
    // Reached only when no table has the name; a known name with a bad value has already returned
    // its own error.
    std::string known;
    for (const std::string& n : FaultOptionNames()) known += (known.empty() ? "" : ", ") + n;
    *error = "unknown option '" + name + "' (known: " + known + ")";
    return false;
}

}  // namespace prninfo::sim
