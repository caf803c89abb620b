// SPDX-License-Identifier: Apache-2.0
#include "nearest_word.h"

#include <algorithm>

namespace prninfo::cli {

// d[i][j] is the cost of turning the first i bytes of a into the first j bytes of b.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours counts as one edit: "ab" to "ba" costs 1, not two replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates) {
    // Longer words are no typing mistake, and their table would cost.
    constexpr size_t kLongestWord = 64;
    constexpr size_t kMostEdits = 2;
    if (word.empty() || word.size() > kLongestWord) return {};
    std::string nearest;
    // An exclusive bound: three or four letters give 2, so one edit is allowed; five or more give
    // 3, so two are. A single letter gives 1, which only an exact match beats.
    size_t best = std::min(kMostEdits + 1, (word.size() + 1) / 2);
    for (const std::string& candidate : candidates) {
        const size_t distance = EditDistance(word, candidate);
        // The strict comparison keeps the first of equally near candidates.
        if (distance < best) best = distance, nearest = candidate;
    }
    return nearest;
}

}  // namespace prninfo::cli
