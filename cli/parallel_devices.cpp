// SPDX-License-Identifier: Apache-2.0
#include "parallel_devices.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace prninfo::cli {

// Workers claim indexes from a shared counter while the calling thread waits for each index in
// turn, so done and failed never overlap. The mutex guards next, finished and errors.
void ForEachDevice(size_t count, size_t jobs, const std::function<void(size_t)>& work,
                   const std::function<void(size_t)>& done,
                   const std::function<void(size_t, const char* what)>& failed) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> finished(count, false);
    std::vector<std::string> errors(count);
    size_t next = 0;

    auto worker = [&] {
        for (;;) {
            size_t index = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next == count) return;
                index = next++;
            }
            std::string error;
            try {
                work(index);
            } catch (const std::exception& e) {
                // An empty error means success to the loop below, so an exception with an empty
                // message needs a text of its own.
                error = e.what()[0] ? e.what() : "unknown error";
            } catch (...) {
                error = "unknown error";
            }
            std::lock_guard<std::mutex> lock(mutex);
            finished[index] = true;
            errors[index] = std::move(error);
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    // Joins on every way out, including a throw from done or failed, since destroying a joinable
    // thread ends the program. It is declared after the state the workers use, so they are joined
    // before that state goes.
    struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner() {
            for (std::thread& thread : threads) thread.join();
        }
    } joiner{threads};
    // Zero jobs counts as one, and an empty list starts no threads.
    const size_t thread_count = std::min(std::max<size_t>(jobs, 1), count);
    try {
        for (size_t i = 0; i < thread_count; ++i) threads.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked still get through the list; none at all: this one does.
        if (threads.empty()) worker();
    }

    for (size_t index = 0; index < count; ++index) {
        std::string error;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return finished[index]; });
            // Copied so that the callback runs without the lock and workers can go on meanwhile.
            error = errors[index];
        }
        if (error.empty()) {
            done(index);
        } else {
            failed(index, error.c_str());
        }
    }
}

}  // namespace prninfo::cli
