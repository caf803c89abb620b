// SPDX-License-Identifier: Apache-2.0
// Text laid out for a terminal of a given width: how many columns a text takes, cut to fit, and
// wrapped at spaces.
#ifndef PRNINFO_CLI_TEXT_LAYOUT_H
#define PRNINFO_CLI_TEXT_LAYOUT_H

#include <cstddef>
#include <string>

namespace prninfo::cli {

// Columns the text takes, counting every character beyond ASCII as two: an upper bound, so that
// a line laid out by it never runs past the edge, whatever the characters' real width.
size_t DisplayColumns(const std::string& text);

// The text itself when it fits in `columns`, else its start and "..." within them (never cut
// inside a character).
std::string FitColumns(const std::string& text, size_t columns);

// The text with each line broken at spaces so that none takes more than `width` columns (a
// longer word stays whole). A broken line keeps its indentation, and its continuations start
// under its second column where it has one (a run of two spaces after its first words), else
// four further in (prose at the margin stays there). Spaces inside a line that is not broken are
// kept.
std::string WrapText(const std::string& text, size_t width);

}  // namespace prninfo::cli

#endif
