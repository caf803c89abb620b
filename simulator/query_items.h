// SPDX-License-Identifier: Apache-2.0
// The options of a sim: target, "answer=5&jitter=2": its NAME=VALUE items as written.
#ifndef PRNINFO_SIM_QUERY_ITEMS_H
#define PRNINFO_SIM_QUERY_ITEMS_H

#include <string>
#include <vector>

namespace prninfo::sim {

// The text between the ampersands, in order; empty items (a doubled or trailing &) are dropped.
std::vector<std::string> QueryItems(const std::string& query);

}  // namespace prninfo::sim

#endif
