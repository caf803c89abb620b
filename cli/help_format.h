// --help as a terminal of 80 columns shows it: descriptions wrapped at word boundaries beside
// their options, instead of lines that run past the edge.
#ifndef PRNINFO_CLI_HELP_FORMAT_H
#define PRNINFO_CLI_HELP_FORMAT_H

#include <CLI/CLI.hpp>
#include <string>

namespace prninfo::cli {

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_description(const CLI::App* app) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
    std::string make_subcommand(const CLI::App* command) const override;
};

// text with its lines broken at spaces so that none is longer than width (a longer word stays
// whole); line breaks already in it are kept.
std::string WrapText(const std::string& text, size_t width);

}  // namespace prninfo::cli

#endif
