// SPDX-License-Identifier: Apache-2.0
#include "profile.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "bounded_file.h"

namespace prninfo::sim {
namespace {

using nlohmann::json;

// Counted in bytes of UTF-8, not in characters.
constexpr size_t kMaxText = 1024;
constexpr size_t kMaxProfileBytes = 1 << 20;
constexpr size_t kMaxPrinterName = 259;  // the name function's 260 characters, terminator included

struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The readers below report a bad value by throwing, so they need no status of their own.
// ParseProfile catches the error and puts the source in front, which gives messages like "a.json:
// paper.width_mm: must be 58 or 80".
[[noreturn]] void Fail(const std::string& field, const std::string& problem) {
    throw FieldError(field + ": " + problem);
}

// Builds the dotted path used in messages: "counters" and "line_feed" give "counters.line_feed".
// Fields at the top level have an empty parent and stand alone.
std::string Join(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}

// The readers skip an optional field that is absent, so without this check a misspelt name would
// silently leave the default in force. A field added to a reader must also be added to the set
// passed here, or profiles that use it are refused.
void RefuseUnknownFields(const json& object, const std::string& field,
                         const std::set<std::string>& known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (known.count(it.key()) == 0) {
            std::string names;
            for (const std::string& k : known) names += (names.empty() ? "" : ", ") + k;
            Fail(Join(field, it.key()), "unknown field (known: " + names + ")");
        }
    }
}

const json& RequireObject(const json& value, const std::string& field) {
    if (!value.is_object()) Fail(field, "must be an object");
    return value;
}

// The library counts signed and unsigned values as integers but not 2.0, which is refused. A
// negative is caught before the conversion to uint64_t, where -1 would turn into
// 18446744073709551615. Callers cast the result to narrower types without a further check, so max
// must fit the type they cast to.
uint64_t RequireUnsigned(const json& value, const std::string& field, uint64_t max) {
    if (!value.is_number_integer() ||
        (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0) ||
        value.get<uint64_t>() > max) {
        Fail(field, "must be a whole number from 0 to " + std::to_string(max));
    }
    return value.get<uint64_t>();
}

int32_t RequireInt32(const json& value, const std::string& field) {
    if (!value.is_number_integer()) Fail(field, "must be a whole number");
    // The parser stores a non-negative number as unsigned, so it is compared as uint64_t: read as
    // int64_t, a value above 9223372036854775807 would wrap to a negative one and could pass for a
    // small number. 3000000000 is refused here, while -5 takes the signed path below.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            Fail(field, "must be from -2147483648 to 2147483647");
        return static_cast<int32_t>(value.get<uint64_t>());
    }
    const int64_t v = value.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        Fail(field, "must be from -2147483648 to 2147483647");
    return static_cast<int32_t>(v);
}

bool RequireBool(const json& value, const std::string& field) {
    if (!value.is_boolean()) Fail(field, "must be true or false");
    return value.get<bool>();
}

// A text the device sends inside a block that a 00 closes.
std::string RequireText(const json& value, const std::string& field, size_t max) {
    if (!value.is_string()) Fail(field, "must be a string");
    const std::string text = value.get<std::string>();
    if (text.find('\0') != std::string::npos)
        Fail(field, "must not hold a 00 byte: it would end the reply block");
    if (text.size() > max) Fail(field, "longer than " + std::to_string(max) + " bytes");
    return text;
}

// Both "72" and "0x72" give the byte 0x72, and a single digit such as "7" gives 0x07. A bare "0x"
// leaves no digits and is refused.
uint8_t RequireSelector(const std::string& key, const std::string& field) {
    std::string digits = key;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 2 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail(field, "the key must be a selector byte in hex, like \"72\" or \"0x72\"");
    // The check above leaves one or two hex digits, so stoul cannot throw and its result is at
    // most 255.
    return static_cast<uint8_t>(std::stoul(digits, nullptr, 16));
}

void ReadTexts(const json& texts, Profile* p) {
    const std::string field = "texts";
    RequireObject(texts, field);
    RefuseUnknownFields(texts, field, {"serial", "maker", "firmware", "fonts"});
    const std::pair<const char*, uint8_t> slots[] = {{"serial", kSelectorSerial},
                                                     {"maker", kSelectorMaker},
                                                     {"firmware", kSelectorFirmware},
                                                     {"fonts", kSelectorFonts}};
    // A text that is not given gets no assignment, so the profile keeps what it had for that
    // selector.
    for (const auto& [name, selector] : slots) {
        if (texts.contains(name))
            p->texts[selector] = RequireText(texts[name], Join(field, name), kMaxText);
    }
}

std::array<uint16_t, 2> ReadDipPair(const json& pair, const std::string& field) {
    if (!pair.is_array() || pair.size() != 2) Fail(field, "must be a pair of 16-bit words");
    std::array<uint16_t, 2> words{};
    for (size_t i = 0; i < 2; ++i) {
        const std::string wordField = field + "[" + std::to_string(i) + "]";
        const uint16_t word = static_cast<uint16_t>(RequireUnsigned(pair[i], wordField, 0xFFFF));
        // Each half is tested by itself, since a word can be non-zero and still hold a 00 byte:
        // 0x1200 is refused for its low byte and 0x0012 for its high one, while 0x1234 passes.
        if ((word & 0x00FF) == 0 || (word & 0xFF00) == 0)
            Fail(wordField,
                 "both bytes of a DIP-switch word must be non-zero: a 00 byte would "
                 "end the reply block");
        words[i] = word;
    }
    return words;
}

void ReadDipSwitches(const json& dip, Profile* p) {
    const std::string field = "dip_switches";
    if (!dip.is_array() || dip.size() != 2)
        Fail(field, "must be [selector 0 pair, other selectors pair], each a pair or null");
    for (size_t i = 0; i < 2; ++i) {
        // A null leaves this pair as the profile had it, so one pair can be given without the
        // other. The array must still have two entries, because the position says which selectors
        // the pair belongs to.
        if (dip[i].is_null()) continue;
        p->dipSwitches[i] = ReadDipPair(dip[i], field + "[" + std::to_string(i) + "]");
    }
}

void ReadStatusFlags(const json& flags, Profile* p) {
    const std::string field = "status_flags";
    if (!flags.is_array() || flags.size() != 4) Fail(field, "must be four booleans");
    StatusFlags s;
    // The order of these pointers ties the array in the profile to the flags: the first boolean
    // sets flag1 and the fourth flag4.
    bool* slots[] = {&s.flag1, &s.flag2, &s.flag3, &s.flag4};
    for (size_t i = 0; i < 4; ++i)
        *slots[i] = RequireBool(flags[i], field + "[" + std::to_string(i) + "]");
    p->statusFlags = s;
}

// Takes two forms. A plain number from 0 to 255 becomes the identifying byte itself; an object
// {"number": N} sets the byte to 1 and keeps N, a signed 32-bit value, for the second step. A
// plain 1 is refused because it would announce a second step with no number to answer it.
void ReadDeviceId(const json& id, Profile* p) {
    const std::string field = "device_id";
    DeviceId d;
    if (id.is_object()) {
        RefuseUnknownFields(id, field, {"number"});
        if (!id.contains("number")) Fail(Join(field, "number"), "missing");
        d.extended = true;
        d.byte = 1;
        d.number = RequireInt32(id["number"], Join(field, "number"));
    } else {
        const uint64_t byte = RequireUnsigned(id, field, 255);
        if (byte == 1)
            Fail(field, "1 asks for the second step: give {\"number\": N} for that instead");
        d.byte = static_cast<uint8_t>(byte);
    }
    p->deviceId = d;
}

void ReadPaper(const json& paper, Profile* p) {
    const std::string field = "paper";
    RequireObject(paper, field);
    RefuseUnknownFields(paper, field, {"width_mm", "resolution_dpi"});
    Paper result;
    if (!paper.contains("width_mm")) Fail(Join(field, "width_mm"), "missing");
    if (!paper.contains("resolution_dpi")) Fail(Join(field, "resolution_dpi"), "missing");
    // The limits of 1000 and 10000 only keep the casts to int in range; the lists of accepted
    // values below decide. Width and resolution are checked separately, so 58 with 180 is as valid
    // as 80 with 203.
    result.widthMm =
        static_cast<int>(RequireUnsigned(paper["width_mm"], Join(field, "width_mm"), 1000));
    result.resolutionDpi = static_cast<int>(
        RequireUnsigned(paper["resolution_dpi"], Join(field, "resolution_dpi"), 10000));
    if (result.widthMm != 58 && result.widthMm != 80)
        Fail(Join(field, "width_mm"), "must be 58 or 80");
    if (result.resolutionDpi != 180 && result.resolutionDpi != 203)
        Fail(Join(field, "resolution_dpi"), "must be 180 or 203");
    p->paper = result;
}

// Selectors with an answer of their own; other_info may not take them over.
const std::set<uint8_t>& FixedSelectors() {
    // A selector that gets a profile field of its own belongs in this set too; otherwise
    // other_info could define a second answer for it.
    static const std::set<uint8_t> selectors = {kSelectorSerial,
                                                kSelectorMaker,
                                                kSelectorFirmware,
                                                kSelectorFonts,
                                                0x6F,
                                                0x70,
                                                0x21,
                                                0x01,
                                                0x24,
                                                0x74,
                                                0x60,
                                                0x6E};
    return selectors;
}

// The JSON type picks the form of the answer: "AB" is kept as a text, while 65 is kept as the
// single raw byte 0x41. Keys go through RequireSelector, so they are hex even without a prefix:
// "45" means 0x45.
void ReadOtherInformation(const json& other, Profile* p) {
    const std::string field = "other_info";
    RequireObject(other, field);
    for (auto it = other.begin(); it != other.end(); ++it) {
        const std::string entry = Join(field, it.key());
        const uint8_t selector = RequireSelector(it.key(), entry);
        if (FixedSelectors().count(selector) != 0)
            Fail(entry, "this selector is answered from its own field of the profile");
        OtherInformation info;
        if (it.value().is_string()) {
            // A negative number or a fraction also counts as a number here, and is then refused by
            // RequireUnsigned.
            info.text = RequireText(it.value(), entry, kMaxText);
        } else if (it.value().is_number()) {
            info.rawByte = true;
            info.byte = static_cast<uint8_t>(RequireUnsigned(it.value(), entry, 255));
        } else {
            Fail(entry, "must be a text (sent as 5F text 00) or a byte 0 to 255 (sent alone)");
        }
        p->otherInformation[selector] = info;
    }
}

// Turns each entry into a ProfileCounter, with the number taken from the entry or, failing that,
// from the known names. Numbers must be unique within a profile, since a counter is read by its
// number; byNumber remembers which name took each one, for the message.
void ReadCounters(const json& counters, Profile* p) {
    const std::string field = "counters";
    RequireObject(counters, field);
    std::map<uint16_t, std::string> byNumber;
    for (auto it = counters.begin(); it != counters.end(); ++it) {
        const std::string entry = Join(field, it.key());
        const json& c = RequireObject(it.value(), entry);
        RefuseUnknownFields(c, entry, {"number", "current", "cumulative"});
        ProfileCounter counter;
        counter.name = it.key();
        // An explicit number wins over the default, so a known name can be moved: "line_feed"
        // alone gets 20, and with "number": 25 it gets 25.
        const auto known = KnownCounterNumbers().find(it.key());
        if (c.contains("number")) {
            counter.number =
                static_cast<uint16_t>(RequireUnsigned(c["number"], Join(entry, "number"), 127));
        } else if (known != KnownCounterNumbers().end()) {
            counter.number = known->second;
        } else {
            Fail(Join(entry, "number"), "missing: only the known counters have a default number");
        }
        if (!c.contains("current")) Fail(Join(entry, "current"), "missing");
        if (!c.contains("cumulative")) Fail(Join(entry, "cumulative"), "missing");
        counter.current = static_cast<uint32_t>(
            RequireUnsigned(c["current"], Join(entry, "current"), 0xFFFFFFFFu));
        counter.cumulative = static_cast<uint32_t>(
            RequireUnsigned(c["cumulative"], Join(entry, "cumulative"), 0xFFFFFFFFu));
        // Equal values are allowed, as for a counter that was never reset: 100 and 100 pass, while
        // a current value of 100 with a cumulative one of 99 is refused.
        if (counter.cumulative < counter.current)
            Fail(Join(entry, "cumulative"), "below the current value, which a reset never raises");
        // The defaults can clash too: asf and read_micr both stand for 60, so a profile that lists
        // both must give one of them another number.
        const auto clash = byNumber.find(counter.number);
        if (clash != byNumber.end())
            Fail(entry, "counter number " + std::to_string(counter.number) + " is already " +
                            clash->second + "'s");
        byNumber[counter.number] = counter.name;
        p->counters.push_back(counter);
    }
}

// Values are turned into text so that ApplyFaultOption handles them just as it does options from
// elsewhere: 5 and "5" mean the same. Negative numbers, fractions, booleans and lists are refused
// before that. Its message already names the option, so only "faults" is put in front.
void ReadFaults(const json& faults, Profile* p) {
    const std::string field = "faults";
    RequireObject(faults, field);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        std::string text;
        if (it.value().is_string()) {
            text = it.value().get<std::string>();
        } else if (it.value().is_number_unsigned()) {
            text = std::to_string(it.value().get<uint64_t>());
        } else {
            Fail(Join(field, it.key()), "must be a whole number or a string");
        }
        std::string error;
        if (!ApplyFaultOption(p->faults, it.key(), text, &error)) Fail(field, error);
    }
}

// Only name and printer_name are required; an absent optional field leaves the default of Profile.
// The name must not be empty, but an empty printer_name is accepted. The first problem found
// throws and ends the reading, with p partly filled, which is why ParseProfile passes a local
// object.
void ReadProfile(const json& root, Profile* p) {
    RequireObject(root, "the document");
    RefuseUnknownFields(root, "",
                        {"name", "description", "printer_name", "answer_ms", "texts",
                         "dip_switches", "status_flags", "single_flag", "number", "device_id",
                         "paper", "other_info", "marker_reply", "counters", "faults"});
    if (!root.contains("name")) Fail("name", "missing");
    p->name = RequireText(root["name"], "name", 64);
    if (p->name.empty()) Fail("name", "must not be empty");
    if (root.contains("description"))
        p->description = RequireText(root["description"], "description", kMaxText);
    if (!root.contains("printer_name")) Fail("printer_name", "missing");
    p->printerName = RequireText(root["printer_name"], "printer_name", kMaxPrinterName);
    if (root.contains("texts")) ReadTexts(root["texts"], p);
    if (root.contains("dip_switches")) ReadDipSwitches(root["dip_switches"], p);
    if (root.contains("status_flags")) ReadStatusFlags(root["status_flags"], p);
    if (root.contains("single_flag"))
        p->singleFlag = RequireBool(root["single_flag"], "single_flag");
    if (root.contains("number")) p->number = RequireInt32(root["number"], "number");
    if (root.contains("device_id")) ReadDeviceId(root["device_id"], p);
    if (root.contains("paper")) ReadPaper(root["paper"], p);
    if (root.contains("other_info")) ReadOtherInformation(root["other_info"], p);
    if (root.contains("marker_reply"))
        p->markerText = RequireText(root["marker_reply"], "marker_reply", kMaxText);
    if (root.contains("counters")) ReadCounters(root["counters"], p);
    // Read before answer_ms, which is written to the same faults.answerMs. The test below
    // therefore leaves answer_ms out when the faults object holds "answer"; without it the later
    // write would undo the override.
    if (root.contains("faults")) ReadFaults(root["faults"], p);
    // The answer time is the device's own; the faults object may still override it.
    if (root.contains("answer_ms") &&
        !(root.contains("faults") && root["faults"].contains("answer")))
        p->faults.answerMs =
            static_cast<uint32_t>(RequireUnsigned(root["answer_ms"], "answer_ms", 600000));
}

// A slash or backslash anywhere, or the ending .json in lower case, makes it a path. The size test
// comes first because size() - 5 would wrap on a shorter text and make compare throw.
bool LooksLikePath(const std::string& text) {
    return text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
           (text.size() >= 5 && text.compare(text.size() - 5, 5, ".json") == 0);
}

}  // namespace

const std::map<std::string, uint16_t>& KnownCounterNumbers() {
    // Names are unique but numbers are not: read_micr and asf share 60, so a number cannot be
    // turned back into one name.
    static const std::map<std::string, uint16_t> numbers = {
        {"machine_line_feed", 22}, {"line_feed", 20},           {"auto_cut", 50},
        {"head_energization", 21}, {"product_active_time", 70}, {"front_slip_char", 11},
        {"back_slip_char", 41},    {"read_micr", 60},           {"asf", 60},
        {"check_scan", 61},        {"card_scan", 62},           {"read_micr_second", 63},
    };
    return numbers;
}

bool ParseProfile(const std::string& text, const std::string& source, Profile* profile,
                  std::string* error) {
    // Filled apart from the caller's object and moved there only on success, so a failed load
    // leaves *profile as it was.
    Profile parsed;
    parsed.source = source;
    try {
        const json root = json::parse(text);
        // parse_error is caught ahead of std::exception, its base class, so that broken JSON gets
        // a message of its own; errors from Fail and others from the JSON library land in the
        // general handler.
        ReadProfile(root, &parsed);
    } catch (const json::parse_error& e) {
        *error = source + ": not valid JSON: " + e.what();
        return false;
    } catch (const std::exception& e) {
        *error = source + ": " + e.what();
        return false;
    }
    *profile = std::move(parsed);
    return true;
}

bool LoadProfileFile(const std::string& path, Profile* profile, std::string* error) {
    std::string text;
    // Any result but FileRead::Read ends the load, and a file is held to kMaxProfileBytes, 1048576
    // bytes. The path then serves as the source named in parse errors.
    if (ReadBoundedFile(path, kMaxProfileBytes, &text, error) != FileRead::Read) return false;
    return ParseProfile(text, path, profile, error);
}

// An empty name means receipt80. The form of the name alone decides where to look, without a test
// for a file: "mine" is sought among the built-in profiles even if a file of that name exists,
// while "./mine" and "mine.json" are opened as files.
bool LoadProfile(const std::string& nameOrPath, Profile* profile, std::string* error) {
    const std::string name = nameOrPath.empty() ? "receipt80" : nameOrPath;
    if (LooksLikePath(name)) return LoadProfileFile(name, profile, error);
    const char* text = BuiltinProfileText(name);
    if (text == nullptr) {
        std::string known;
        for (const std::string& n : BuiltinProfileNames()) known += (known.empty() ? "" : ", ") + n;
        *error = "no built-in profile '" + name + "' (built in: " + known +
                 "; a file path needs a '/' or the ending .json)";
        return false;
    }
    // Built-in texts go through the same parser and checks as files, so a mistake in one is
    // reported in the same way.
    return ParseProfile(text, "built-in " + name, profile, error);
}

}  // namespace prninfo::sim
