// SPDX-License-Identifier: Apache-2.0
// Each port call of each export's deepest path, made to misbehave in turn, in every way a port
// can: every failure status from CheckStatus, Write and Read, writes that take fewer bytes than
// offered, reads that bring fewer than the printer sent, a failing or missing name function.
// The result must be the one the fault calls for at that point, the traffic must stop at a
// failure that ends the request (or go on exactly as far as the request goes on), and nothing
// may leak.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "export_scripts.h"
#include "leak_checked.h"

namespace {

using Lines = std::vector<std::string>;

// The failure statuses of the port table, one it does not know, and one without the top bit.
const uint32_t kStatuses[] = {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u,
                              0x80000004u, 0x80000005u, 0x80000006u, 0x80000007u,
                              0x80000008u, 0x80000009u, 0x8000000Au, 0x8000000Bu,
                              0x8000000Cu, 0x8000000Du, 0x80000010u, 0x00000001u};

// The port-status translation, as the result-code table gives it.
int32_t PortCode(uint32_t status) {
    switch (status) {
        case 0x00000000u:
            return RC_SUCCESS;
        case 0x80000001u:
        case 0x80000002u:
            return -60;
        case 0x80000003u:
            return -64;
        case 0x80000004u:
            return -45;
        case 0x80000005u:
        case 0x80000006u:
        case 0x80000007u:
        case 0x80000008u:
        case 0x80000009u:
        case 0x8000000Au:
            return -50;
        case 0x8000000Bu:
            return -71;
        case 0x8000000Cu:
            return -5000;
        default:
            return -9999;
    }
}

bool IsWriteRetry(uint32_t status) {
    return status == 0x80000007u || status == 0x8000000Bu;
}

// Read statuses the reception waits out while it holds nothing.
bool IsReadWait(uint32_t status) {
    return status == 0x80000003u || status == 0x8000000Du;
}

std::string StatusText(uint32_t status) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", status);
    return text;
}

bool IsWrite(const std::string& line) {
    return line.compare(0, 6, "Write ") == 0;
}

// "Write 1D 49 44" without its first byte: "Write 49 44".
std::string WithoutFirstByte(const std::string& write) {
    return "Write " + write.substr(9);
}

// What a fault does where it strikes, before the step's kind has its say.
enum class Effect {
    kAbsorbed,        // the exchange recovers and the request goes on as in the clean run
    kSendFails,       // the send ends with the code
    kReceptionFails,  // the reception ends with the code
    kParseFails,      // the reply is short of its last byte, so its parse fails
    kNameFails,       // the name step ends with the code
};

struct FaultCase {
    std::string label;
    ScriptedPort::Fault fault;
    bool removesName;  // the port offers no name, so the faulted call is never made
    Effect effect;
    int32_t code;
    Lines inserted;  // kAbsorbed: the lines that the recovery adds after the faulted call
};

constexpr uint32_t kAll = ScriptedPort::kAll;

std::vector<FaultCase> CheckStatusFaults() {
    std::vector<FaultCase> cases;
    for (uint32_t s : kStatuses) {
        cases.push_back(
            {"status " + StatusText(s), {s, 0, false}, false, Effect::kSendFails, PortCode(s), {}});
    }
    return cases;
}

// A retry status is paused after and the rest offered again; a final 0x80000007 with every byte
// taken is a success. A status-0 write that takes nothing is paused after too, one that takes
// part of the command is followed at once by the rest.
std::vector<FaultCase> WriteFaults(const std::string& line) {
    std::vector<FaultCase> cases;
    for (uint32_t s : kStatuses) {
        const std::string status = "status " + StatusText(s);
        if (IsWriteRetry(s)) {
            cases.push_back({status + ", nothing taken",
                             {s, 0, false},
                             false,
                             Effect::kAbsorbed,
                             0,
                             {"Pause 500", line}});
        } else {
            cases.push_back({status + ", nothing taken",
                             {s, 0, false},
                             false,
                             Effect::kSendFails,
                             PortCode(s),
                             {}});
        }
        if (s == 0x80000007u) {
            cases.push_back(
                {status + ", all taken", {s, kAll, false}, false, Effect::kAbsorbed, 0, {}});
        } else {
            cases.push_back({status + ", all taken",
                             {s, kAll, false},
                             false,
                             Effect::kSendFails,
                             PortCode(s),
                             {}});
        }
    }
    cases.push_back({"status 0, nothing taken",
                     {PORT_OK, 0, false},
                     false,
                     Effect::kAbsorbed,
                     0,
                     {"Pause 500", line}});
    cases.push_back({"status 0, one byte taken",
                     {PORT_OK, 1, false},
                     false,
                     Effect::kAbsorbed,
                     0,
                     {WithoutFirstByte(line)}});
    return cases;
}

// A waiting status stands before the reply, which the next read brings; any other answer takes
// the reply's place.
std::vector<FaultCase> ReadFaults(StepKind kind) {
    std::vector<FaultCase> cases;
    for (uint32_t s : kStatuses) {
        const std::string status = "status " + StatusText(s) + ", nothing brought";
        if (IsReadWait(s)) {
            cases.push_back(
                {status, {s, 0, true}, false, Effect::kAbsorbed, 0, {"Pause 100", "Read"}});
        } else {
            cases.push_back(
                {status, {s, 0, false}, false, Effect::kReceptionFails, PortCode(s), {}});
        }
    }
    cases.push_back({"status 0, nothing brought",
                     {PORT_OK, 0, false},
                     false,
                     Effect::kReceptionFails,
                     RC_ERR_NO_RESPONSE,
                     {}});
    // One byte short of a one-byte reply is nothing at all.
    if (kind == StepKind::kFirstByte) {
        cases.push_back({"status 0, one byte short",
                         {PORT_OK, ScriptedPort::kAllButOne, false},
                         false,
                         Effect::kReceptionFails,
                         RC_ERR_NO_RESPONSE,
                         {}});
    } else {
        cases.push_back({"status 0, one byte short",
                         {PORT_OK, ScriptedPort::kAllButOne, false},
                         false,
                         Effect::kParseFails,
                         0,
                         {}});
    }
    return cases;
}

std::vector<FaultCase> NameFaults() {
    std::vector<FaultCase> cases;
    for (uint32_t s : kStatuses) {
        cases.push_back(
            {"status " + StatusText(s), {s, 0, false}, false, Effect::kNameFails, PortCode(s), {}});
    }
    cases.push_back(
        {"no name provider", {PORT_OK, 0, false}, true, Effect::kNameFails, RC_ERR_UNKNOWN, {}});
    return cases;
}

std::vector<FaultCase> FaultsFor(const std::string& line, StepKind kind) {
    if (line == "CheckStatus") return CheckStatusFaults();
    if (IsWrite(line)) return WriteFaults(line);
    if (line == "Read") return ReadFaults(kind);
    return NameFaults();
}

struct Expected {
    int32_t result;
    Lines lines;
    const std::string* outputs;  // null: not compared
};

const std::string* FailedOutputs(const ExportScript& row) {
    return row.failedOutputs.empty() ? nullptr : &row.failedOutputs;
}

// The oracle: the clean run's traffic, changed by a fault at clean line c of the step.
Expected WithFault(const ExportScript& row, const RunTrace& clean, const StepSpan& step, size_t c,
                   const FaultCase& fault) {
    const Lines& lines = clean.lines;
    Expected expected{RC_SUCCESS, {}, &row.outputs};
    if (fault.effect == Effect::kAbsorbed) {
        expected.lines.assign(lines.begin(), lines.begin() + c + 1);
        expected.lines.insert(expected.lines.end(), fault.inserted.begin(), fault.inserted.end());
        expected.lines.insert(expected.lines.end(), lines.begin() + c + 1, lines.end());
        return expected;
    }
    if (step.kind == StepKind::kNumber) {
        // The number step ends where it failed, and the request goes on without it.
        expected.lines.assign(lines.begin(), lines.begin() + c + 1);
        expected.lines.insert(expected.lines.end(), lines.begin() + step.end, lines.end());
        expected.outputs = &row.outputsWithoutNumber;
        return expected;
    }
    switch (fault.effect) {
        case Effect::kReceptionFails:
            expected.result = step.kind == StepKind::kFlag ? RC_ERR_UNKNOWN : fault.code;
            break;
        case Effect::kParseFails:
            expected.result = RC_ERR_RESPONSE;
            break;
        default:
            expected.result = fault.code;
            break;
    }
    expected.outputs = FailedOutputs(row);
    expected.lines.assign(lines.begin(), lines.begin() + c + (fault.removesName ? 0 : 1));
    if (step.close != StepSpan::kNone) expected.lines.push_back(lines[step.close]);
    return expected;
}

std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n    " + line;
    return text;
}

class PortFaultSweep : public LeakChecked<::testing::TestWithParam<size_t>> {
protected:
    const ExportScript& Row() const { return ExportScripts()[GetParam()]; }

    ExportBench bench;
};

TEST_P(PortFaultSweep, EveryPortCallMisbehavesInTurn) {
    const ExportScript& row = Row();
    std::string outputs;

    PrnInfoHandle handle = bench.Open();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(bench.Run(row, handle, &outputs), RC_SUCCESS);
    EXPECT_EQ(outputs, row.outputs);
    const RunTrace clean = bench.Trace();
    const size_t calls = bench.port.countedCalls;
    Finalize(&handle);
    const std::vector<StepSpan> steps = FindSteps(clean, row.steps);
    ASSERT_EQ(steps.size(), row.steps.size()) << Joined(clean.lines);

    // The counted calls of the clean run, in order, each with its line and step.
    std::vector<size_t> callLines;
    std::vector<const StepSpan*> callSteps;
    for (const StepSpan& step : steps) {
        for (size_t i = step.start; i < clean.lines.size(); ++i) {
            const std::string& line = clean.lines[i];
            if (i > step.start && (line == "CheckStatus" || line == "Name")) break;
            if (line == "CheckStatus" || line == "Name" || line == "Read" || IsWrite(line)) {
                callLines.push_back(i);
                callSteps.push_back(&step);
            }
        }
    }
    ASSERT_EQ(callLines.size(), calls) << Joined(clean.lines);

    size_t mismatches = 0;
    for (size_t k = 1; k <= calls; ++k) {
        const size_t c = callLines[k - 1];
        const StepSpan& step = *callSteps[k - 1];
        for (const FaultCase& fault : FaultsFor(clean.lines[c], step.kind)) {
            const Expected expected = WithFault(row, clean, step, c, fault);
            const int64_t live = alloc_failure::Live();
            handle = bench.Open();
            ASSERT_NE(handle, nullptr);
            bench.Prepare(row);
            if (fault.removesName) {
                bench.port.m_hNameProvider = 0;
            } else {
                bench.port.FaultCall(k, fault.fault);
            }
            const int32_t result = bench.Call(row, handle, &outputs);
            Finalize(&handle);
            const Lines& lines = bench.log.Lines();

            const bool matches = result == expected.result && lines == expected.lines &&
                                 (expected.outputs == nullptr || outputs == *expected.outputs) &&
                                 alloc_failure::Live() == live;
            if (matches) continue;
            ADD_FAILURE() << row.name << ", call " << k << " (" << clean.lines[c] << "), "
                          << fault.label << ": result " << result << ", expected "
                          << expected.result << "; outputs " << outputs << "; expected "
                          << (expected.outputs ? *expected.outputs : "any") << "; live allocations "
                          << alloc_failure::Live() - live << "\n  got:" << Joined(lines)
                          << "\n  expected:" << Joined(expected.lines);
            if (++mismatches == 20) return;
        }
    }
}

// Only the rows that talk to the port.
std::vector<size_t> RowsWithSteps() {
    std::vector<size_t> rows;
    for (size_t i = 0; i < ExportScripts().size(); ++i) {
        if (!ExportScripts()[i].steps.empty()) rows.push_back(i);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Exports, PortFaultSweep, ::testing::ValuesIn(RowsWithSteps()),
                         [](const auto& info) {
                             return std::string(ExportScripts()[info.param].name);
                         });

}  // namespace
