// SPDX-License-Identifier: Apache-2.0
// --help as the terminal it is shown on fits it: every text wrapped at word boundaries within
// the terminal's width (80 columns when stdout is no terminal), descriptions beside their
// options, instead of lines that the terminal breaks inside a word.
#ifndef PRNINFO_CLI_HELP_FORMAT_H
#define PRNINFO_CLI_HELP_FORMAT_H

#include <CLI/CLI.hpp>
#include <string>

namespace prninfo::cli {

class HelpFormatter : public CLI::Formatter {
public:
    // Lines of at most `columns` - 1 characters.
    explicit HelpFormatter(size_t columns);
    std::string make_description(const CLI::App* app) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
    std::string make_subcommand(const CLI::App* command) const override;
    std::string make_footer(const CLI::App* app) const override;

private:
    size_t m_width;
    size_t m_option_column;
};

// The columns --help is laid out for: the terminal's on stdout, else 80.
size_t HelpColumns();

}  // namespace prninfo::cli

#endif
