// SPDX-License-Identifier: Apache-2.0
// What to tell a user whose command line names no known subcommand.
#ifndef PRNINFO_CLI_SUBCOMMAND_SUGGESTIONS_H
#define PRNINFO_CLI_SUBCOMMAND_SUGGESTIONS_H

#include <CLI/CLI.hpp>
#include <string>

namespace prninfo::cli {

// The first word of the command line that is neither an option, an option's value nor a
// subcommand; empty when there is none.
std::string UnknownSubcommand(const CLI::App& app, int argc, char** argv);

// The subcommand a mistyped word was most likely meant to be; empty when none is close.
std::string NearestSubcommand(const CLI::App& app, const std::string& word);

// The names of app's subcommands, comma-separated.
std::string SubcommandNames(const CLI::App& app);

}  // namespace prninfo::cli

#endif
