// SPDX-License-Identifier: Apache-2.0
#include "link_options.h"

#include <algorithm>
#include <cctype>

namespace prninfo::transport {

// Looks up a parsed URI's options by key and checks their values. Lookups go through Find, which
// notes the key in m_known even when the URI lacks it; RefuseUnknown compares the URI's options
// with that list, so it must run after the last lookup. ReadLinkOptions reads the shared options
// and leaves that final call to its caller, who may read more first. The reader keeps a reference
// to the URI, which must outlive it.
const UriOption* OptionReader::Find(const std::string& key) {
    if (std::find(m_known.begin(), m_known.end(), key) == m_known.end()) m_known.push_back(key);
    for (const UriOption& option : m_uri.options) {
        // The first of several options with the same key wins.
        if (option.key == key) return &option;
    }
    return nullptr;
}

void OptionReader::Refuse(const std::string& key, const std::string& value,
                          const std::string& expected) const {
    throw UriError(m_uri.text + ": bad value \"" + value + "\" for " + key + "= (" + expected +
                   ")");
}

std::optional<std::string> OptionReader::Text(const std::string& key) {
    const UriOption* option = Find(key);
    if (option == nullptr) return std::nullopt;
    return option->value;
}

int64_t OptionReader::Integer(const std::string& key, int64_t fallback, int64_t min, int64_t max) {
    const UriOption* option = Find(key);
    if (option == nullptr) return fallback;
    const std::string& value = option->value;
    std::string expected =
        "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    // Twelve digits fit int64_t easily, so stoll cannot overflow. A sign or a space is refused
    // here, while "007" passes as 7.
    bool digits = !value.empty() && value.size() <= 12;
    for (char c : value) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits) Refuse(key, value, expected);
    int64_t number = std::stoll(value);
    if (number < min || number > max) Refuse(key, value, expected);
    return number;
}

std::string OptionReader::Choice(const std::string& key, const std::vector<std::string>& choices,
                                 const std::string& fallback) {
    const UriOption* option = Find(key);
    if (option == nullptr) return fallback;
    // The match is exact, case included; the fallback is returned without being checked against
    // choices.
    if (std::find(choices.begin(), choices.end(), option->value) != choices.end()) {
        return option->value;
    }
    std::string expected = "one of";
    for (const std::string& choice : choices) expected += " " + choice;
    Refuse(key, option->value, expected);
}

void OptionReader::RefuseUnknown() const {
    for (const UriOption& option : m_uri.options) {
        if (std::find(m_known.begin(), m_known.end(), option.key) != m_known.end()) continue;
        std::string known;
        for (const std::string& key : m_known) known += (known.empty() ? "" : ", ") + key;
        throw UriError(m_uri.text + ": unknown option \"" + option.key + "\" (" + m_uri.scheme +
                       " takes " + known + ")");
    }
}

LinkOptions ReadLinkOptions(OptionReader& reader, Milliseconds defaultGap) {
    LinkOptions options;
    // The member's initial value is the fallback, so the default stays in LinkOptions alone.
    options.wait = Milliseconds(reader.Integer("wait", options.wait.count(), 0, 60000));
    options.gap = Milliseconds(reader.Integer("gap", defaultGap.count(), 0, 1000));
    options.timeout = Milliseconds(reader.Integer("timeout", options.timeout.count(), 1, 600000));
    options.name = reader.Text("name");
    // Counts bytes, not characters: 259 pass, 260 are refused, and the message quotes only the
    // first 20.
    if (options.name && options.name->size() > kMaxPrinterNameBytes) {
        reader.Refuse("name", options.name->substr(0, 20) + "...",
                      "at most " + std::to_string(kMaxPrinterNameBytes) + " bytes");
    }
    return options;
}

}  // namespace prninfo::transport
