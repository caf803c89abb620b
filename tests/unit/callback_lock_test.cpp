// SPDX-License-Identifier: Apache-2.0
// The callback lock: held exactly while RegisterCallback and UnregisterCallback write the callback
// pointer, by both engines, and never taken by a query, so no progress report or port call runs
// under it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/dip_sw_engine.h"
#include "engine/printer_info_engine.h"
#include "event_log.h"
#include "export_scripts.h"
#include "leak_checked.h"
#include "lock_recorder.h"
#include "scripted_port.h"

namespace {

// Two empty callbacks that differ only in their address, which is how CallbackName tells which one
// an engine holds.
void PRNINFO_CALL ProgressA(int32_t, void*) {}
void PRNINFO_CALL ProgressB(int32_t, void*) {}
// Only the addresses are used, as the values registered with a callback; the integers themselves
// are not read or written.
int g_x;
int g_y;

// "other" makes a pointer that no step registered show up in the compared log, where it could not
// pass for a known one.
const char* CallbackName(ProgressCallback callback) {
    if (callback == nullptr) return "none";
    if (callback == ProgressA) return "A";
    if (callback == ProgressB) return "B";
    return "other";
}

const char* ValueName(const void* value) {
    if (value == nullptr) return "none";
    if (value == &g_x) return "x";
    if (value == &g_y) return "y";
    return "other";
}

// "callback A, value x"; empty while there is no engine to look at.
std::string Registration(const CBaseEngine* engine) {
    // The recorder holds this from before the engine is opened until after it is closed, so a null
    // engine must give an empty text and not be dereferenced.
    if (engine == nullptr) return "";
    // Reads the two fields directly, so describing the state from inside a lock event does not
    // take the lock again.
    return std::string("callback ") + CallbackName(engine->m_pfnProgress) + ", value " +
           ValueName(engine->m_pProgressParam);
}

// An engine as a host reaches it: the handle's through the exports; the DIP switches' own
// directly, since no export registers on it.
struct Subject {
    const char* name;
    // Gives the base pointer of the new engine; the test stops if it is null.
    std::function<CBaseEngine*(CDevicePort*)> open;
    std::function<int32_t(CBaseEngine*, ProgressCallback, void*)> registerCallback;
    std::function<int32_t(CBaseEngine*)> unregisterCallback;
    // Must destroy the engine, since the fixture checks for leaks and the log is expected to end
    // with the lock's deletion.
    std::function<void(CBaseEngine*)> close;
};

// Goes down to the derived class before the reinterpret_cast, because the handle is the address of
// the CPrinterInfoEngine that Initialize gave, not of its base part. Valid only for an engine that
// really is a CPrinterInfoEngine.
PrnInfoHandle HandleOf(CBaseEngine* engine) {
    return reinterpret_cast<PrnInfoHandle>(static_cast<CPrinterInfoEngine*>(engine));
}

const Subject kSubjects[] = {
    {"PrinterInfoEngine",
     [](CDevicePort* port) -> CBaseEngine* {
         // The reverse of HandleOf: the handle becomes the derived pointer first, and the return
         // converts that to the base.
         return reinterpret_cast<CPrinterInfoEngine*>(Initialize(port));
     },
     [](CBaseEngine* engine, ProgressCallback callback, void* value) {
         return RegisterCallback(HandleOf(engine), callback, value);
     },
     [](CBaseEngine* engine) { return UnregisterCallback(HandleOf(engine)); },
     [](CBaseEngine* engine) {
         // Finalize wants the address of a handle, so it gets a local one; the caller's engine
         // pointer is left as it was.
         PrnInfoHandle handle = HandleOf(engine);
         Finalize(&handle);
     }},
    {"DipSWEngine", [](CDevicePort* port) -> CBaseEngine* { return new CDipSWEngine(port); },
     [](CBaseEngine* engine, ProgressCallback callback, void* value) {
         return engine->RegisterCallback(callback, value);
     },
     [](CBaseEngine* engine) { return engine->UnregisterCallback(); },
     [](CBaseEngine* engine) { delete engine; }},
};

// Each engine runs the same steps against the same expected log, so the two must lock in exactly
// the same places.
class CallbackLock : public LeakChecked<::testing::TestWithParam<Subject>> {
protected:
    void SetUp() override {
        // This override replaces the base's SetUp, so the leak check has to be started by an
        // explicit call.
        LeakChecked::SetUp();
        EventLog::Active() = &log;
    }
    void TearDown() override {
        // The log is a member and goes with the fixture, so the shared pointer is cleared before
        // that.
        EventLog::Active() = nullptr;
        LeakChecked::TearDown();
    }

    // Declared before the port, which is constructed from it; members are built in this order.
    EventLog log;
    ScriptedPort port{log};
};

TEST_P(CallbackLock, HeldExactlyWhileTheCallbackIsWritten) {
    const Subject& subject = GetParam();
    CBaseEngine* engine = nullptr;
    // Captures engine by reference, so each lock event describes whatever engine points to at that
    // moment. It lives to the end of the test and so covers opening and closing as well.
    LockRecording recording([&] { return Registration(engine); });
    struct Step {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
    };
    // The calls also capture engine by reference: they are built while it is null and run once it
    // is open. The order matters, as each step starts from what the one before it left: B replaces
    // A without unregistering, and the two refused calls must leave B in place.
    const Step steps[] = {
        {"register A", [&] { return subject.registerCallback(engine, ProgressA, &g_x); },
         RC_SUCCESS},
        {"replace with B", [&] { return subject.registerCallback(engine, ProgressB, &g_y); },
         RC_SUCCESS},
        {"no callback", [&] { return subject.registerCallback(engine, nullptr, &g_x); },
         RC_ERR_PARAMETER},
        {"no value", [&] { return subject.registerCallback(engine, ProgressA, nullptr); },
         RC_ERR_PARAMETER},
        {"unregister", [&] { return subject.unregisterCallback(engine); }, RC_SUCCESS},
        {"unregister again", [&] { return subject.unregisterCallback(engine); }, RC_SUCCESS},
    };

    engine = subject.open(&port);
    ASSERT_NE(engine, nullptr);
    for (const Step& step : steps) {
        EXPECT_EQ(step.call(), step.result) << step.what;
        // Marks where the step ended. A refused registration adds no lock lines, so its "After"
        // line directly follows the one before.
        log.Add(std::string("After ") + step.what + ": " + Registration(engine));
    }
    // Cleared before closing, so that nothing recorded during destruction looks into an engine
    // that is being taken apart.
    CBaseEngine* closing = engine;
    engine = nullptr;
    subject.close(closing);

    // The value is stored after the lock is left, and unregistering leaves it as it was.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Lock init",
                               "Lock enter: callback none, value none",
                               "Lock leave: callback A, value none",
                               "After register A: callback A, value x",
                               "Lock enter: callback A, value x",
                               "Lock leave: callback B, value x",
                               "After replace with B: callback B, value y",
                               "After no callback: callback B, value y",
                               "After no value: callback B, value y",
                               "Lock enter: callback B, value y",
                               "Lock leave: callback none, value y",
                               "After unregister: callback none, value y",
                               "Lock enter: callback none, value y",
                               "Lock leave: callback none, value y",
                               "After unregister again: callback none, value y",
                               "Lock delete",
                           }));
}

INSTANTIATE_TEST_SUITE_P(Engines, CallbackLock, ::testing::ValuesIn(kSubjects),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is an index into ExportScripts().
class QueryLocks : public LeakChecked<::testing::TestWithParam<size_t>> {};

// Down every export's deepest path the only lock lines are those of engines made and destroyed on
// the way (the handle Initialize makes, the DIP switches' own engine), each lock deleted.
TEST_P(QueryLocks, NoQueryTakesTheLock) {
    const ExportScript& row = ExportScripts()[GetParam()];
    ExportBench bench;
    // Opened before the recording starts and finalized after the comparison, so this handle's own
    // lock is not among the expected lines.
    PrnInfoHandle handle = bench.Open();
    ASSERT_NE(handle, nullptr);
    bench.Prepare(row);
    std::string outputs;
    {
        LockRecording recording;
        EXPECT_EQ(bench.Call(row, handle, &outputs), RC_SUCCESS);
    }
    // Initialize makes one engine, and each DIP switch step makes one more.
    size_t engines = row.name == std::string("Initialize") ? 1 : 0;
    for (StepKind kind : row.steps) engines += kind == StepKind::kDip ? 1 : 0;
    std::vector<std::string> expected;
    // The engines live one after another, not nested: two would give init, delete, init, delete.
    // No enter or leave line is ever expected, so a query that takes the lock fails the comparison
    // below.
    for (size_t i = 0; i < engines; ++i) {
        expected.push_back("Lock init");
        expected.push_back("Lock delete");
    }
    EXPECT_EQ(bench.log.Only("Lock"), expected);
    // Shows that the call did its work, since one that gave up early could also leave the lock
    // alone.
    EXPECT_EQ(outputs, row.outputs);
    Finalize(&handle);
}

INSTANTIATE_TEST_SUITE_P(Exports, QueryLocks, ::testing::Range(size_t{0}, ExportScripts().size()),
                         [](const auto& info) {
                             return std::string(ExportScripts()[info.param].name);
                         });

}  // namespace
