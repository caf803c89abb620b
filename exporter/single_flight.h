// SPDX-License-Identifier: Apache-2.0
// Concurrent polls of one device share one exchange: two scrapes at once must not interleave
// commands on the same link, and the second gets the first one's answer. Each poll runs on a
// thread of its own, so no caller waits past its deadline, however long the poll takes.
#ifndef PRNINFO_EXPORTER_SINGLE_FLIGHT_H
#define PRNINFO_EXPORTER_SINGLE_FLIGHT_H

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace prninfo::cli {

template <typename Result>
class SingleFlight {
public:
    using Clock = std::chrono::steady_clock;

    // Polls running at once, over every key; a poll its callers gave up on counts until it ends.
    explicit SingleFlight(size_t max_running = 128)
        : shared_(std::make_shared<Shared>()), max_running_(max_running) {}

    // Waits a moment for the polls still running; those left end on their own threads.
    ~SingleFlight() {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->idle.wait_for(lock, kStopWait, [&] { return shared_->flights.empty(); });
    }

    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    // Starts poll() on a thread of its own unless a poll under the same key is running, and
    // waits for that poll's result up to deadline. late() answers for a wait that reached the
    // deadline, unstarted() when max_running polls are running or no thread can start. poll may
    // outlive the call: it must hold what it uses. An exception from poll() reaches every
    // caller sharing it.
    Result Run(const std::string& key, Clock::time_point deadline, std::function<Result()> poll,
               const std::function<Result()>& late, const std::function<Result()>& unstarted) {
        std::shared_ptr<Flight> flight;
        bool joined = false;
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            auto running = shared_->flights.find(key);
            if (running != shared_->flights.end()) {
                flight = running->second;
                ++flight->waiters;
                joined = true;
            } else {
                flight = Start(key, std::move(poll));
            }
        }
        if (!flight) return unstarted();
        const bool ready = flight->result.wait_until(deadline) == std::future_status::ready;
        if (joined) {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            --flight->waiters;
        }
        return ready ? flight->result.get() : late();
    }

    // Callers that joined the running poll of key and wait for it (for logs and tests).
    size_t Waiters(const std::string& key) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        auto running = shared_->flights.find(key);
        return running == shared_->flights.end() ? 0 : running->second->waiters;
    }

    // Polls running now, over every key.
    size_t Running() {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->flights.size();
    }

private:
    static constexpr std::chrono::seconds kStopWait{2};

    struct Flight {
        std::promise<Result> promise;
        std::shared_future<Result> result;
        size_t waiters = 0;
    };
    // What a poll's thread needs after the SingleFlight is gone.
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        std::map<std::string, std::shared_ptr<Flight>> flights;
    };

    // With the mutex held. Nothing when the poll cannot start.
    std::shared_ptr<Flight> Start(const std::string& key, std::function<Result()> poll) {
        if (shared_->flights.size() >= max_running_) return nullptr;
        auto flight = std::make_shared<Flight>();
        flight->result = flight->promise.get_future().share();
        try {
            std::thread(Lead, shared_, key, flight, std::move(poll)).detach();
        } catch (const std::system_error&) {
            return nullptr;
        }
        shared_->flights.emplace(key, flight);
        return flight;
    }

    static void Lead(std::shared_ptr<Shared> shared, std::string key,
                     std::shared_ptr<Flight> flight, std::function<Result()> poll) {
        std::optional<Result> value;
        std::exception_ptr error;
        try {
            value.emplace(poll());
        } catch (...) {
            error = std::current_exception();
        }
        {
            // Out of the map before the result is out: a caller that has it and asks again
            // starts a fresh poll.
            std::lock_guard<std::mutex> lock(shared->mutex);
            auto running = shared->flights.find(key);
            if (running != shared->flights.end() && running->second == flight)
                shared->flights.erase(running);
        }
        if (error)
            flight->promise.set_exception(error);
        else
            flight->promise.set_value(std::move(*value));
        shared->idle.notify_all();
    }

    std::shared_ptr<Shared> shared_;
    size_t max_running_;
};

}  // namespace prninfo::cli

#endif
