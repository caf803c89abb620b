// SPDX-License-Identifier: Apache-2.0
#include "query_items.h"

namespace prninfo::sim {

// Cuts the query at each ampersand and keeps the non-empty pieces: "a=1&&b=2&" gives "a=1" and
// "b=2", an empty query an empty list.
std::vector<std::string> QueryItems(const std::string& query) {
    std::vector<std::string> items;
    for (size_t start = 0; start < query.size();) {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        if (amp > start) items.push_back(query.substr(start, amp - start));
        start = amp + 1;
    }
    return items;
}

}  // namespace prninfo::sim
