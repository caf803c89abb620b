// Concurrent polls of one device share one exchange: two scrapes at once must not interleave
// commands on the same link, and the second gets the first one's answer.
#ifndef PRNINFO_CLI_EXPORTER_SINGLE_FLIGHT_H
#define PRNINFO_CLI_EXPORTER_SINGLE_FLIGHT_H

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace prninfo::cli {

template <typename Result>
class SingleFlight {
public:
    using Clock = std::chrono::steady_clock;

    // Runs poll() unless a poll under the same key is already running, in which case it waits for
    // that one's result, up to deadline; late() answers for a wait that reached the deadline.
    // An exception from poll() reaches every caller sharing it.
    Result Run(const std::string& key, Clock::time_point deadline,
               const std::function<Result()>& poll, const std::function<Result()>& late) {
        std::shared_ptr<Flight> flight;
        bool leader = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto& slot = flights_[key];
            if (!slot) {
                slot = std::make_shared<Flight>();
                slot->result = slot->promise.get_future().share();
                leader = true;
            } else {
                ++slot->waiters;
            }
            flight = slot;
        }
        if (leader) {
            Lead(key, *flight, poll);
            return flight->result.get();
        }
        const bool ready = flight->result.wait_until(deadline) == std::future_status::ready;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --flight->waiters;
        }
        return ready ? flight->result.get() : late();
    }

    // Callers now waiting for the running poll of key (for logs and tests).
    size_t Waiters(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto running = flights_.find(key);
        return running == flights_.end() ? 0 : running->second->waiters;
    }

private:
    struct Flight {
        std::promise<Result> promise;
        std::shared_future<Result> result;
        size_t waiters = 0;
    };

    void Lead(const std::string& key, Flight& flight, const std::function<Result()>& poll) {
        try {
            flight.promise.set_value(poll());
        } catch (...) {
            flight.promise.set_exception(std::current_exception());
        }
        // The next caller starts a fresh poll.
        std::lock_guard<std::mutex> lock(mutex_);
        flights_.erase(key);
    }

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Flight>> flights_;
};

}  // namespace prninfo::cli

#endif
