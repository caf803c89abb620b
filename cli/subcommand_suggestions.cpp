// SPDX-License-Identifier: Apache-2.0
#include "subcommand_suggestions.h"

#include <vector>

#include "report/nearest_word.h"

namespace prninfo::cli {

// CLI11 reports a word it does not know as a missing subcommand; find the word to name it.
std::string UnknownSubcommand(const CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.empty() || word[0] == '-') continue;
        const std::string before = argv[i - 1];
        if (i > 1 && before[0] == '-' && before.find('=') == std::string::npos) {
            const CLI::Option* option = app.get_option_no_throw(before);
            if (option != nullptr && option->get_type_size() > 0) continue;  // its value
        }
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
            if (command->check_name(word)) return {};
        }
        return word;
    }
    return {};
}

// The subcommand a mistyped word was most likely meant to be; empty when none is close.
std::string NearestSubcommand(const CLI::App& app, const std::string& word) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return NearestWord(word, names);
}

std::string SubcommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return names;
}

}  // namespace prninfo::cli
