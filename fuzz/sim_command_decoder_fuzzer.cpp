// SPDX-License-Identifier: Apache-2.0
// The simulator's command decoder and the session behind it, over whatever a client might send:
// the first byte chooses how the rest is split into writes. Whatever the split, the replies must
// be the same as when the bytes come at once, and nothing held may grow past its bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "session.h"

namespace {

using prninfo::sim::Device;
using prninfo::sim::FaultSettings;
using prninfo::sim::Profile;
using prninfo::sim::Session;
using prninfo::sim::TimePoint;

// Parsed once: a fresh device per run, so both runs start from the same counters.
std::shared_ptr<Device> MakeDevice() {
    static const Profile profile = [] {
        Profile p;
        std::string error;
        if (!prninfo::sim::LoadProfile("slip-micr", &p, &error)) __builtin_trap();
        return p;
    }();
    return std::make_shared<Device>(profile);
}

std::vector<uint8_t> Replies(const uint8_t* data, size_t size, size_t piece, uint64_t* commands) {
    FaultSettings faults;
    faults.garbageBytes = 2;
    faults.splitBytes = 3;
    faults.splitGapMs = 1;
    Session session(MakeDevice(), faults);
    std::vector<uint8_t> out;
    TimePoint now{};
    uint8_t buffer[128];
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        session.Receive(data + at, n, now);
        now += std::chrono::milliseconds(1);
        for (size_t got; (got = session.Take(now, buffer, sizeof buffer)) > 0;)
            out.insert(out.end(), buffer, buffer + got);
    }
    now += std::chrono::hours(1);
    for (size_t got; (got = session.Take(now, buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + got);
    FUZZ_CHECK(!session.NextByteTime().has_value());
    *commands = session.Commands();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 16;
    const ExactBuffer input(data + 1, size - 1);
    uint64_t splitCommands = 0, wholeCommands = 0;
    const std::vector<uint8_t> split = Replies(input.Data(), input.Size(), piece, &splitCommands);
    const std::vector<uint8_t> whole =
        Replies(input.Data(), input.Size(), input.Size() + 1, &wholeCommands);
    FUZZ_CHECK(splitCommands == wholeCommands);
    FUZZ_CHECK(split == whole);
    // No command is shorter than three bytes, and no reply longer than its longest text.
    FUZZ_CHECK(wholeCommands <= input.Size() / 3);
    FUZZ_CHECK(whole.size() <= wholeCommands * (2 + 1100));
    return 0;
}
