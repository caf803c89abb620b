// SPDX-License-Identifier: Apache-2.0
#include "confirmation.h"

#include <cctype>
#include <iostream>

#include "terminal.h"

namespace prninfo::cli {

// Reads one line from the terminal and accepts only a clear yes. assume_yes is tested first, so
// stdin is then not touched.
Confirmation Confirm(const std::string& question, bool assume_yes) {
    if (assume_yes) return Confirmation::Yes;
    if (!StdinIsTerminal()) return Confirmation::NotOnTerminal;
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    // End of input counts as a no.
    if (!std::getline(std::cin, answer)) return Confirmation::Declined;
    std::string word;
    // Spaces and case are ignored: " Yes " gives "yes", while a bare Enter gives an empty word and
    // declines.
    for (char c : answer) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return word == "y" || word == "yes" ? Confirmation::Yes : Confirmation::Declined;
}

}  // namespace prninfo::cli
