// SPDX-License-Identifier: Apache-2.0
// Host names to addresses for /probe, a bounded number at once. The system's resolver cannot be
// told to give up, so lookups run on a few threads of their own and a caller waits only until
// its deadline; what anyone may ask (a /probe target) can then hold no more than those threads,
// and a lookup whose caller gave up before it started is not made.
#ifndef PRNINFO_EXPORTER_NAME_LOOKUP_H
#define PRNINFO_EXPORTER_NAME_LOOKUP_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "probe_allow.h"
#include "transport/result.h"

namespace prninfo::cli {

class NameLookup {
public:
    using Clock = std::chrono::steady_clock;

    NameLookup(size_t threads = 4, size_t max_waiting = 64);
    ~NameLookup();  // the threads still in a lookup end alone
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    // The host's addresses in the resolver's order, by `until`; a numeric address at once.
    // Fails saying why there is none.
    Result<std::vector<IpAddress>> Resolve(const std::string& host, Clock::time_point until);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace prninfo::cli

#endif
