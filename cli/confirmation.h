// SPDX-License-Identifier: Apache-2.0
// Asking before a destructive action: on a terminal, a y/N question; elsewhere only --yes.
#ifndef PRNINFO_CLI_CONFIRMATION_H
#define PRNINFO_CLI_CONFIRMATION_H

#include <string>

namespace prninfo::cli {

enum class Confirmation { Yes, Declined, NotOnTerminal };

// question is shown on stderr followed by " [y/N] "; only "y" or "yes" confirm.
Confirmation Confirm(const std::string& question, bool assume_yes);

}  // namespace prninfo::cli

#endif
