// SPDX-License-Identifier: Apache-2.0
// Whether the standard streams are terminals, what the terminal can show, and how wide it is.
#ifndef PRNINFO_CLI_TERMINAL_H
#define PRNINFO_CLI_TERMINAL_H

#include <cstddef>
#include <optional>

namespace prninfo::cli {

enum class Stream { Stdout, Stderr };

bool StdinIsTerminal();
// True only when stderr is a terminal that takes cursor movements.
bool StderrIsCapableTerminal();

// Columns of the terminal the stream is shown on, as the terminal says now; none when the stream
// is not a terminal or the terminal does not say.
std::optional<size_t> TerminalColumns(Stream stream);

}  // namespace prninfo::cli

#endif
