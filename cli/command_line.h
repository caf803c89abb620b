// SPDX-License-Identifier: Apache-2.0
// The whole command line: global options and every subcommand, registered in one place.
#ifndef PRNINFO_CLI_COMMAND_LINE_H
#define PRNINFO_CLI_COMMAND_LINE_H

namespace prninfo::cli {

// Parses, runs the subcommand and returns the exit status. Never throws.
int RunCommandLine(int argc, char** argv);

}  // namespace prninfo::cli

#endif
