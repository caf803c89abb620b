/*
 * Checks that RunBounded calls its task once per index and stays within its limit, by counting
 * inside the task how many calls are running.
 */
#include "exporter/bounded_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace prninfo::cli {
namespace {

TEST(BoundedRun, RunsEachTaskOnceAndNeverMoreAtOnceThanTheLimit) {
    struct Case {
        // The peak is the smaller of count and limit, with a limit of 0 taken as 1: {3, 32, 3} and
        // {10, 0, 1}.
        size_t count, limit, most;
    } cases[] = {{0, 4, 0}, {1, 4, 1}, {10, 1, 1}, {10, 0, 1}, {50, 8, 8}, {3, 32, 3}};
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> runs(c.count);
        std::atomic<size_t> now{0}, most{0};
        RunBounded(c.count, c.limit, [&](size_t index) {
            const size_t running = ++now;
            // Raises most to running unless another thread has stored more; a failed exchange
            // reloads seen.
            for (size_t seen = most; running > seen && !most.compare_exchange_weak(seen, running);)
                ;
            // Long enough for every thread to be inside a task at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++runs[index];
            --now;
        });
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
        EXPECT_LE(most.load(), c.most) << c.count << "/" << c.limit;
        // Bounded, but parallel up to the bound.
        if (c.most > 1) {
            EXPECT_GE(most.load(), 2u) << c.count << "/" << c.limit;
        }
    }
}

}  // namespace
}  // namespace prninfo::cli
