// SPDX-License-Identifier: Apache-2.0
// Every allocation each export makes on its deepest path, made to fail in turn: the export
// returns the memory code (or carries on where the request may go without the step), sends
// nothing after the failure, leaves its handle usable and leaks nothing. An export that allocates
// nothing runs as it does clean with the first allocation armed to fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "export_scripts.h"
#include "leak_checked.h"

namespace {

using Lines = std::vector<std::string>;

std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n    " + line;
    return text;
}

struct Expected {
    int32_t result;
    Lines lines;
    const std::string* outputs;  // null: not compared
};

const std::string* FailedOutputs(const ExportScript& row) {
    return row.failedOutputs.empty() ? nullptr : &row.failedOutputs;
}

const StepSpan* StepMaking(const std::vector<StepSpan>& steps, uint64_t n) {
    for (const StepSpan& step : steps) {
        if (step.firstAllocation <= n && n <= step.lastAllocation) return &step;
    }
    return nullptr;
}

// What the run with the n-th allocation failing must give, from the clean run's trace.
Expected WithAllocationFailing(const ExportScript& row, const RunTrace& clean,
                               const std::vector<StepSpan>& steps, uint64_t n) {
    const StepSpan* step = StepMaking(steps, n);
    Expected expected{RC_ERR_MEMORY, {}, FailedOutputs(row)};
    if (step != nullptr && step->kind == StepKind::kNumber) {
        // The number is dropped at the failure and the request goes on as before.
        for (size_t i = 0; i < clean.lines.size(); ++i) {
            const bool dropped = i >= step->start && i < step->end && clean.made[i] >= n;
            if (!dropped) expected.lines.push_back(clean.lines[i]);
        }
        return {RC_SUCCESS, expected.lines, &row.outputsWithoutNumber};
    }
    if (std::strcmp(row.name, "Initialize") == 0) expected.result = kNoHandle;
    for (size_t i = 0; i < clean.lines.size() && clean.made[i] < n; ++i) {
        expected.lines.push_back(clean.lines[i]);
    }
    // A bracket opened before the failure is closed after it.
    if (step != nullptr && step->open != StepSpan::kNone && clean.made[step->open] < n &&
        clean.made[step->close] >= n) {
        expected.lines.push_back(clean.lines[step->close]);
    }
    return expected;
}

class AllocationSweep : public LeakChecked<::testing::TestWithParam<size_t>> {
protected:
    const ExportScript& Row() const { return ExportScripts()[GetParam()]; }

    // A handle that has already run the row once, so the failing run finds a held reply and
    // cached texts to replace.
    PrnInfoHandle WarmHandle() {
        PrnInfoHandle handle = bench.Open();
        std::string outputs;
        if (handle != nullptr) {
            EXPECT_EQ(bench.Run(Row(), handle, &outputs), RC_SUCCESS);
        }
        return handle;
    }

    ExportBench bench;
};

TEST_P(AllocationSweep, EveryAllocationFailsInTurn) {
    const ExportScript& row = Row();
    std::string outputs;

    PrnInfoHandle handle = WarmHandle();
    ASSERT_NE(handle, nullptr);
    alloc_failure::Off();
    ASSERT_EQ(bench.Run(row, handle, &outputs), RC_SUCCESS);
    EXPECT_EQ(outputs, row.outputs);
    const RunTrace clean = bench.Trace();
    Finalize(&handle);
    const std::vector<StepSpan> steps = FindSteps(clean, row.steps);
    ASSERT_EQ(steps.size(), row.steps.size()) << Joined(clean.lines);
    for (const StepSpan& step : steps) {
        const bool bracketed = step.kind == StepKind::kDip || step.kind == StepKind::kDirectRead;
        ASSERT_EQ(step.open != StepSpan::kNone, bracketed) << Joined(clean.lines);
    }

    for (uint64_t n = 1; n <= clean.totalMade + 1; ++n) {
        const int64_t live = alloc_failure::Live();
        handle = WarmHandle();
        ASSERT_NE(handle, nullptr);
        int32_t result;
        bool reached;
        {
            alloc_failure::Scope failing(n);
            result = bench.Run(row, handle, &outputs);
            reached = alloc_failure::Reached();
        }
        const Lines lines = bench.log.Lines();
        if (!reached) {
            // Past the last allocation the run is the clean one.
            EXPECT_EQ(n, clean.totalMade + 1);
            EXPECT_EQ(result, RC_SUCCESS);
            EXPECT_EQ(outputs, row.outputs);
            EXPECT_EQ(lines, clean.lines);
            Finalize(&handle);
            break;
        }
        ASSERT_LE(n, clean.totalMade) << "allocations beyond the clean run's";
        const Expected expected = WithAllocationFailing(row, clean, steps, n);
        EXPECT_EQ(result, expected.result) << "allocation " << n;
        EXPECT_EQ(lines, expected.lines) << "allocation " << n << ", got:" << Joined(lines)
                                         << "\n  expected:" << Joined(expected.lines);
        if (expected.outputs != nullptr) {
            EXPECT_EQ(outputs, *expected.outputs) << "allocation " << n;
        }

        // The same handle goes on working.
        EXPECT_EQ(bench.Run(row, handle, &outputs), RC_SUCCESS) << "after allocation " << n;
        EXPECT_EQ(outputs, row.outputs) << "after allocation " << n;
        EXPECT_EQ(bench.log.Lines(), clean.lines) << "after allocation " << n;
        Finalize(&handle);
        ASSERT_EQ(alloc_failure::Live(), live) << "leak after allocation " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, AllocationSweep,
                         ::testing::Range(size_t{0}, ExportScripts().size()), [](const auto& info) {
                             return std::string(ExportScripts()[info.param].name);
                         });

}  // namespace
