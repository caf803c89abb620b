// SPDX-License-Identifier: Apache-2.0
#include "sim_target.h"

#include <algorithm>
#include <cstdlib>

#include "query_items.h"

namespace prninfo::sim {
namespace {

// Writes *out only on success, so a refused value leaves the old setting in place and *error names
// the option.
bool ParseMilliseconds(const std::string& name, const std::string& value, uint32_t max,
                       uint32_t* out, std::string* error) {
    char* end = nullptr;
    // Text that strtoul would misread becomes max + 1, which the range test below refuses: a minus
    // sign would wrap to a huge number, and ten or more digits could overflow a 32-bit unsigned
    // long.
    const unsigned long parsed = value.empty() || value.size() > 9 || value[0] == '-'
                                     ? max + 1ul
                                     : std::strtoul(value.c_str(), &end, 10);
    // The whole text must be used up: "250" ends at the terminator and passes, "250ms" stops at
    // 'm' and fails.
    if (parsed > max || end == nullptr || *end != '\0') {
        *error = name + ": '" + value + "' is not milliseconds from 0 to " + std::to_string(max);
        return false;
    }
    *out = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseRate(const std::string& value, double* out, std::string* error) {
    char* end = nullptr;
    const double parsed = value.empty() ? -1 : std::strtod(value.c_str(), &end);
    // Written as a negated range so that "nan", which strtod accepts, is refused too: every
    // comparison with it is false.
    if (end == nullptr || *end != '\0' || !(parsed >= 0 && parsed <= 100000)) {
        *error = "wear: '" + value + "' is not lines per second from 0 to 100000";
        return false;
    }
    *out = parsed;
    return true;
}

bool ApplyOption(SimTarget* t, const std::string& name, const std::string& value,
                 std::string* error) {
    if (name == "wait") return ParseMilliseconds(name, value, 60000, &t->readRules.waitMs, error);
    if (name == "gap") return ParseMilliseconds(name, value, 60000, &t->readRules.gapMs, error);
    if (name == "wear") return ParseRate(value, &t->wearLinesPerSecond, error);
    const auto& names = FaultOptionNames();
    // The name is looked up before the value is applied, so that a misspelt option gets the full
    // list of known names, with wait, gap and wear added by hand because they are handled above.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        std::string known;
        for (const std::string& n : names) known += n + ", ";
        *error = "unknown option '" + name + "' (known: " + known + "wait, gap, wear)";
        return false;
    }
    if (!ApplyFaultOption(t->profile.faults, name, value, error)) return false;
    return true;
}

}  // namespace

// Everything is collected in a local target and moved to *result at the end, so a bad option
// halfway leaves the caller's target untouched.
bool ParseSimTarget(const std::string& target, SimTarget* result, std::string* error) {
    const size_t question = target.find('?');
    const std::string profileName = target.substr(0, question);
    SimTarget parsed;
    // The profile comes first because fault options are applied on top of the faults it brings.
    if (!LoadProfile(profileName, &parsed.profile, error)) return false;
    if (question == std::string::npos) {
        *result = std::move(parsed);
        return true;
    }
    for (const std::string& item : QueryItems(target.substr(question + 1))) {
        // Only the first '=' splits, so "a=b=c" gives the name "a" and the value "b=c".
        const size_t equals = item.find('=');
        if (equals == std::string::npos) {
            *error = "option '" + item + "' has no value: write NAME=VALUE";
            return false;
        }
        if (!ApplyOption(&parsed, item.substr(0, equals), item.substr(equals + 1), error))
            return false;
    }
    *result = std::move(parsed);
    return true;
}

}  // namespace prninfo::sim
