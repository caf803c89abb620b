// Whether the standard streams are terminals, and what the terminal can show.
#ifndef PRNINFO_CLI_TERMINAL_H
#define PRNINFO_CLI_TERMINAL_H

namespace prninfo::cli {

bool StdinIsTerminal();
// True only when stderr is a terminal that takes cursor movements.
bool StderrIsCapableTerminal();

}  // namespace prninfo::cli

#endif
