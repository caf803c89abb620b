// SPDX-License-Identifier: Apache-2.0
// How many requests of one kind run at once: in all, and from one client address. A request
// waits for a place until its deadline; one whose client already holds its share is refused at
// once, so that no client can queue up the places of the others.
#ifndef PRNINFO_EXPORTER_REQUEST_SLOTS_H
#define PRNINFO_EXPORTER_REQUEST_SLOTS_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace prninfo::cli {

class RequestSlots {
public:
    using Clock = std::chrono::steady_clock;

    // per_client counts a client's running and waiting requests together.
    RequestSlots(size_t total, size_t per_client);

    enum class Outcome { kTaken, kClientShareFull, kTimedOut };
    Outcome Take(const std::string& client, Clock::time_point until);
    void Give(const std::string& client);  // after a kTaken

    size_t Total() const { return total_; }
    size_t PerClient() const { return per_client_; }

private:
    const size_t total_, per_client_;
    std::mutex mutex_;
    std::condition_variable freed_;
    size_t running_ = 0;
    std::map<std::string, size_t> holding_;  // running and waiting, by client
};

// A place held for the scope; empty when none was taken.
class SlotHold {
public:
    SlotHold() = default;
    SlotHold(RequestSlots* slots, std::string client) : slots_(slots), client_(std::move(client)) {}
    ~SlotHold() {
        if (slots_) slots_->Give(client_);
    }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

private:
    RequestSlots* slots_ = nullptr;
    std::string client_;
};

}  // namespace prninfo::cli

#endif
