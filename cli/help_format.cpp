#include "help_format.h"

#include <sstream>

namespace prninfo::cli {

namespace {

constexpr size_t kScreenWidth = 79;
constexpr size_t kOptionColumn = 30;

void AppendWrappedLine(std::string& out, const std::string& line, size_t width) {
    std::istringstream words(line);
    std::string word;
    size_t used = 0;
    while (words >> word) {
        if (used > 0 && used + 1 + word.size() > width) {
            out += '\n';
            used = 0;
        } else if (used > 0) {
            out += ' ';
            ++used;
        }
        out += word;
        used += word.size();
    }
}

}  // namespace

std::string WrapText(const std::string& text, size_t width) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (!first) out += '\n';
        first = false;
        AppendWrappedLine(out, line, width);
    }
    return out;
}

HelpFormatter::HelpFormatter() {
    column_width(kOptionColumn);
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    const std::string description = CLI::Formatter::make_description(app);
    return description.empty() ? description : WrapText(description, kScreenWidth) + '\n';
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
    return WrapText(CLI::Formatter::make_option_desc(option), kScreenWidth - kOptionColumn);
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
    std::stringstream out;
    CLI::detail::format_help(out, command->get_display_name(true),
                             WrapText(command->get_description(), kScreenWidth - kOptionColumn),
                             kOptionColumn);
    return out.str();
}

}  // namespace prninfo::cli
