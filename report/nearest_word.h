// SPDX-License-Identifier: Apache-2.0
// The known word a mistyped one was most likely meant to be: for "did you mean ...?".
#ifndef PRNINFO_REPORT_NEAREST_WORD_H
#define PRNINFO_REPORT_NEAREST_WORD_H

#include <string>
#include <vector>

namespace prninfo::cli {

// Edits (insert, delete, replace, swap two neighbours) that turn one word into the other.
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate fewest edits away, at most two, and fewer than half the word's length (so that
// a short word is not "corrected" into an unrelated one); the first of equals; empty when none
// is that close.
std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace prninfo::cli

#endif
