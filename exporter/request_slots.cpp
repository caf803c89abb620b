// SPDX-License-Identifier: Apache-2.0
#include "request_slots.h"

#include <algorithm>

namespace prninfo::cli {

// A limit of 0 is raised to 1; otherwise no request could ever take a place.
RequestSlots::RequestSlots(size_t total, size_t per_client)
    : total_(std::max<size_t>(total, 1)), per_client_(std::max<size_t>(per_client, 1)) {}

RequestSlots::Outcome RequestSlots::Take(const std::string& client, Clock::time_point until) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t& held = holding_[client];
    if (held >= per_client_) {
        if (held == 0) holding_.erase(client);
        return Outcome::kClientShareFull;
    }
    // Counted before the wait, so waiting requests use up the share: with per_client 2, one
    // running and one waiting, a third is refused at once.
    ++held;
    if (freed_.wait_until(lock, until, [&] { return running_ < total_; })) {
        ++running_;
        return Outcome::kTaken;
    }
    // The wait is over without a place, so the count made before it is taken back.
    if (--holding_[client] == 0) holding_.erase(client);
    return Outcome::kTimedOut;
}

void RequestSlots::Give(const std::string& client) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        auto found = holding_.find(client);
        if (found != holding_.end() && --found->second == 0) holding_.erase(found);
    }
    freed_.notify_one();
}

}  // namespace prninfo::cli
