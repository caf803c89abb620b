// SPDX-License-Identifier: Apache-2.0
// What a replay target refuses to read: a trace file is outside input like a profile.
#include "trace_replay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using prninfo::sim::OpenTraceReplay;

TEST(TraceReplay, ReadsOnlyARegularFileOfBoundedSize) {
    const std::string fifo = testing::TempDir() + "replay_fifo_test.jsonl";
    const std::string huge = testing::TempDir() + "replay_huge_test.jsonl";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: larger than any trace of a fleet, without the disk space.
    std::FILE* file = std::fopen(huge.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ftruncate(fileno(file), (64 << 20) + 1), 0);
    std::fclose(file);

    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"/dev/zero", "replay: cannot read /dev/zero: not a regular file but a device"},
        {fifo, "replay: cannot read " + fifo + ": not a regular file but a FIFO"},
        {huge, "replay: cannot read " + huge + ": larger than 67108864 bytes"},
        {"/nonexistent/trace.jsonl",
         "replay: cannot read '/nonexistent/trace.jsonl': no such file"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(OpenTraceReplay("replay?file=" + c.file, &error), nullptr) << c.file;
        EXPECT_EQ(error, c.message);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.file;
    }
    std::remove(fifo.c_str());
    std::remove(huge.c_str());
}

}  // namespace
