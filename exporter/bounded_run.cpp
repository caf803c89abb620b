/*
 * Shares the indexes below count among the calling thread and its helpers through one atomic
 * counter, and returns after all helpers are joined.
 */
#include "bounded_run.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace prninfo::cli {

void RunBounded(size_t count, size_t limit, const std::function<void(size_t)>& task) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t index = next++; index < count; index = next++) task(index);
    };
    // The caller works too: ten tasks with a limit of four start three helpers.
    const size_t helpers = std::min(count, std::max<size_t>(limit, 1)) - (count > 0 ? 1 : 0);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads still finish all tasks.
            break;
        }
    }
    work();
    for (auto& thread : threads) thread.join();
}

}  // namespace prninfo::cli
