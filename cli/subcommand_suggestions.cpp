#include "subcommand_suggestions.h"

#include <algorithm>
#include <vector>

namespace prninfo::cli {

namespace {

// Edits (insert, delete, replace, swap two neighbours) that turn one word into the other.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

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
    constexpr size_t kLongestWord = 64;
    if (word.size() > kLongestWord) return {};
    std::string nearest;
    size_t best = 3;  // at most two edits away
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        const size_t distance = EditDistance(word, command->get_name());
        if (distance < best) best = distance, nearest = command->get_name();
    }
    return nearest;
}

std::string SubcommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return names;
}

}  // namespace prninfo::cli
