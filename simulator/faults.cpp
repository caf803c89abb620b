#include "faults.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace prninfo::sim {
namespace {

bool ParseUnsigned(const std::string& text, int base, uint64_t max, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text) {
        const bool digit =
            base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!digit) return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || parsed > max) return false;
    *value = parsed;
    return true;
}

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
};

bool ParseSilentItem(std::string item, SilentRule* rule) {
    if (item == "all") {
        rule->kind = SilentRule::Kind::All;
        return true;
    }
    uint64_t value = 0;
    if (item.rfind("counter:", 0) == 0) {
        if (!ParseUnsigned(item.substr(8), 10, 65535, &value)) return false;
        rule->kind = SilentRule::Kind::Counter;
        rule->value = static_cast<uint16_t>(value);
        return true;
    }
    if (item.rfind("info:", 0) == 0) item = item.substr(5);
    if (item.rfind("0x", 0) == 0 || item.rfind("0X", 0) == 0) item = item.substr(2);
    if (!ParseUnsigned(item, 16, 0xFF, &value)) return false;
    rule->kind = SilentRule::Kind::Information;
    rule->value = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool FaultSettings::IsSilent(const Command& command) const {
    for (const SilentRule& rule : silent) {
        switch (rule.kind) {
            case SilentRule::Kind::All:
                return true;
            case SilentRule::Kind::Information:
                if (command.kind == CommandKind::Information && command.selector == rule.value)
                    return true;
                break;
            case SilentRule::Kind::Counter:
                if (command.kind == CommandKind::CounterRead &&
                    (command.number == rule.value || command.number == rule.value + 128))
                    return true;
                break;
        }
    }
    return false;
}

const std::vector<std::string>& FaultOptionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const NumericOption& option : kNumericOptions) all.push_back(option.name);
        all.push_back("silent");
        return all;
    }();
    return names;
}

bool ParseSilentList(const std::string& text, std::vector<SilentRule>* rules, std::string* error) {
    std::vector<SilentRule> parsed;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        SilentRule rule;
        if (!ParseSilentItem(item, &rule)) {
            *error = "silent: '" + item +
                     "' is not a command: use all, info:HH (selector in hex) or counter:N";
            return false;
        }
        parsed.push_back(rule);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    rules->insert(rules->end(), parsed.begin(), parsed.end());
    return true;
}

bool ApplyFaultOption(FaultSettings& faults, const std::string& name, const std::string& value,
                      std::string* error) {
    if (name == "silent") return ParseSilentList(value, &faults.silent, error);
    for (const NumericOption& option : kNumericOptions) {
        if (name != option.name) continue;
        uint64_t parsed = 0;
        if (!ParseUnsigned(value, 10, option.max, &parsed) || parsed < option.min) {
            *error = name + ": '" + value + "' is not " + option.unit + " from " +
                     std::to_string(option.min) + " to " + std::to_string(option.max);
            return false;
        }
        if (name == "baud" && parsed != 0 && parsed < 50) {
            *error = "baud: '" + value + "' is below 50 bits per second";
            return false;
        }
        faults.*option.field = static_cast<uint32_t>(parsed);
        return true;
    }
    std::string known;
    for (const std::string& n : FaultOptionNames()) known += (known.empty() ? "" : ", ") + n;
    *error = "unknown option '" + name + "' (known: " + known + ")";
    return false;
}

}  // namespace prninfo::sim
