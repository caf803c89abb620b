// SPDX-License-Identifier: Apache-2.0
#include "help_format.h"

#include <algorithm>
#include <sstream>

#include "terminal.h"
#include "text_layout.h"

namespace prninfo::cli {

namespace {

constexpr size_t kColumnsOffTerminal = 80;
// Narrower than this, a line of help would hold a word or two: wrap as if it were this wide.
constexpr size_t kNarrowestWidth = 30;
constexpr size_t kWidestOptionColumn = 30;

}  // namespace

size_t HelpColumns() {
    return TerminalColumns(Stream::Stdout).value_or(kColumnsOffTerminal);
}

// The last column stays empty: a terminal that has written into it may wrap on its own.
HelpFormatter::HelpFormatter(size_t columns)
    : m_width(std::max(columns, kNarrowestWidth + 1) - 1),
      m_option_column(std::min(kWidestOptionColumn, m_width * 2 / 5)) {
    column_width(m_option_column);
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    const std::string description = CLI::Formatter::make_description(app);
    return description.empty() ? description : WrapText(description, m_width) + '\n';
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    return WrapText(CLI::Formatter::make_usage(app, std::move(name)), m_width);
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
    return WrapText(CLI::Formatter::make_option_desc(option), m_width - m_option_column);
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
    std::stringstream out;
    CLI::detail::format_help(out, command->get_display_name(true),
                             WrapText(command->get_description(), m_width - m_option_column),
                             m_option_column);
    return out.str();
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
    const std::string footer = CLI::Formatter::make_footer(app);
    return WrapText(footer, m_width);
}

}  // namespace prninfo::cli
