// SPDX-License-Identifier: Apache-2.0
// Messages for the user about one device or the whole run: shown on stderr, and carried in the
// JSON document.
#ifndef PRNINFO_REPORT_MESSAGES_H
#define PRNINFO_REPORT_MESSAGES_H

#include <string>
#include <vector>

namespace prninfo::cli {

struct Message {
    enum class Severity { Information, Warning, Error };
    Severity severity = Severity::Error;
    std::string text;
};

using Messages = std::vector<Message>;

inline Message Error(std::string text) {
    return {Message::Severity::Error, std::move(text)};
}
inline Message Warning(std::string text) {
    return {Message::Severity::Warning, std::move(text)};
}
inline Message Information(std::string text) {
    return {Message::Severity::Information, std::move(text)};
}

inline const char* SeverityName(Message::Severity severity) {
    switch (severity) {
        case Message::Severity::Information:
            return "information";
        case Message::Severity::Warning:
            return "warning";
        default:
            return "error";
    }
}

}  // namespace prninfo::cli

#endif
