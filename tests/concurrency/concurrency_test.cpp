// SPDX-License-Identifier: Apache-2.0
// Eight handles on eight threads, each over its own in-memory printer, run every query export at
// once for a few seconds. Separate handles share nothing, so each call must give exactly what it
// gives alone: the same result and outputs, the same port traffic and pauses, the same progress,
// delivered with the value its own handle registered. Built with ThreadSanitizer, which reports
// any access the handles do share.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event_log.h"
#include "memory_printer.h"
#include "prninfo.h"

namespace {

using Clock = std::chrono::steady_clock;
using Trace = std::vector<std::string>;

constexpr int kThreads = 8;
constexpr Clock::duration kPhaseTime = std::chrono::milliseconds(1500);
constexpr int kMinRoundsPerPhase = 3;
constexpr int kMaxRoundsPerPhase = 5000;
// A worker replaces its handle this often, so that creating and destroying one overlaps the
// other handles' queries.
constexpr int kRoundsPerHandle = 8;

// The value this thread's handle registered: a report carrying any other came from elsewhere.
thread_local const void* t_progressValue = nullptr;

void PRNINFO_CALL LogProgress(int32_t percent, void* value) {
    const char* whose = value == t_progressValue ? "" : " with a foreign value";
    if (EventLog* log = EventLog::Active()) log->Add("Progress " + std::to_string(percent) + whose);
}

std::string StatusText(uint32_t status) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", status);
    return text;
}

// The example's printer with every port call, and what came back, in the thread's log.
class RecordingPrinter : public MemoryPrinter {
public:
    RecordingPrinter() { m_pfnGetPrinterName = &RecordingPrinter::Name; }

    // As a fresh printer starts: a round's resets zero the counters.
    void Restart() {
        static_cast<MemoryPrinter&>(*this) = MemoryPrinter();
        m_pfnGetPrinterName = &RecordingPrinter::Name;
    }

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override {
        const uint32_t status = MemoryPrinter::Read(buffer, capacity, count, timeout);
        Log("Read " + StatusText(status) + " [" + Hex(buffer, *count) + "]");
        return status;
    }
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override {
        const uint32_t status = MemoryPrinter::Write(bytes, length, count, timeout);
        Log("Write " + Hex(bytes, length) + " -> " + StatusText(status) + " " +
            std::to_string(*count));
        return status;
    }
    uint32_t CheckStatus() override { return Logged("CheckStatus", MemoryPrinter::CheckStatus()); }
    uint32_t BeginExchange() override { return Logged("Begin", MemoryPrinter::BeginExchange()); }
    uint32_t EndExchange() override { return Logged("End", MemoryPrinter::EndExchange()); }
    uint32_t PurgeInput() override { return Logged("Purge", MemoryPrinter::PurgeInput()); }

private:
    static void Log(std::string line) {
        if (EventLog* log = EventLog::Active()) log->Add(std::move(line));
    }
    static uint32_t Logged(const char* call, uint32_t status) {
        Log(std::string(call) + " -> " + StatusText(status));
        return status;
    }
    // The example's own name function, taken from a printer of its own once.
    static PrinterNameFunction ExampleName() {
        static const PrinterNameFunction name = MemoryPrinter().m_pfnGetPrinterName;
        return name;
    }
    static uint32_t PRNINFO_CALL Name(uint16_t* buffer) {
        return Logged("Name", ExampleName()(buffer));
    }
};

std::string Quoted(const char* text, size_t capacity) {
    return text == nullptr ? "null" : "\"" + std::string(text, strnlen(text, capacity)) + "\"";
}

std::string Numbers(std::initializer_list<long long> values) {
    std::string out;
    for (long long value : values) out += (out.empty() ? "" : " ") + std::to_string(value);
    return out;
}

// The outputs are read after the call has returned: take the code first.
void Result(EventLog& log, const std::string& call, int32_t code, const std::string& outputs) {
    log.Add(call + " = " + std::to_string(code) + (outputs.empty() ? "" : ": " + outputs));
}

std::string Describe(const PrinterInformationRecord& r) {
    constexpr size_t kTextLimit = 256;
    return Quoted(r.pszSerialNumber, kTextLimit) + " " + Quoted(r.pszPrinterName, kTextLimit) +
           " " + Quoted(r.pszMakerName, kTextLimit) + " " +
           Quoted(r.pszFirmwareVersion, kTextLimit) + " " +
           Quoted(r.pszAdditionalFonts, kTextLimit) + " " +
           Numbers({r.nDipSwitch1, r.nDipSwitch2, r.nStatusFlag1, r.nStatusFlag2, r.nStatusFlag3,
                    r.nNumericInfo, r.nPairFlag1, r.nSingleFlag, r.nSingleFlagCopy, r.nStatusFlag4,
                    r.nPaperWidth, r.nResolution, r.nPairFlag2});
}

std::string Describe(const MaintenanceCounterRecord& record) {
    uint32_t fields[sizeof record / sizeof(uint32_t)];
    static_assert(sizeof fields == sizeof record, "the record is made of 32-bit fields only");
    std::memcpy(fields, &record, sizeof record);
    std::string out;
    for (uint32_t field : fields) out += (out.empty() ? "" : " ") + std::to_string(field);
    return out;
}

void AskIdentity(PrnInfoHandle h, EventLog& log) {
    char name[64] = {};
    int32_t code = GetPrinterName(h, name, sizeof name);
    Result(log, "GetPrinterName", code, Quoted(name, sizeof name));
    char version[64] = {};
    code = GetFirmVer(h, version, sizeof version);
    Result(log, "GetFirmVer", code, Quoted(version, sizeof version));
    for (int32_t selector : {0, 1}) {
        uint16_t first = 0, second = 0;
        code = GetDipSwitchValue(h, &first, &second, selector);
        Result(log, "GetDipSwitchValue " + std::to_string(selector), code,
               Numbers({first, second}));
    }
    int32_t deviceId = 0;
    code = GetDeviceID(h, &deviceId);
    Result(log, "GetDeviceID", code, Numbers({deviceId}));

    PrinterInformationRecord info = {};
    info.nRequestFlags = PIF_SERIAL_NUMBER | PIF_PRINTER_NAME | PIF_MAKER_NAME |
                         PIF_FIRMWARE_VERSION | PIF_ADDITIONAL_FONTS | PIF_STATUS_FLAGS_8 |
                         PIF_DIP_SWITCH | PIF_NUMERIC_INFO | PIF_FLAG_PAIR | PIF_SINGLE_FLAG |
                         PIF_STATUS_FLAG_4 | PIF_PAPER_INFO;
    code = GetPrinterInformation(h, &info, 0);
    Result(log, "GetPrinterInformation", code, Describe(info));

    for (uint32_t selector : {0x42u, 0x6Fu}) {
        uint32_t length = 0;
        const std::string call = "GetPrinterInfo " + std::to_string(selector);
        code = GetPrinterInfo(h, selector, nullptr, 0, &length);
        Result(log, call + " (length)", code, Numbers({length}));
        uint8_t data[64] = {};
        length = 0;
        code = GetPrinterInfo(h, selector, data, sizeof data, &length);
        Result(log, call, code, Hex(data, std::min<size_t>(length, sizeof data)));
    }
}

struct NamedRead {
    const char* name;
    int32_t(PRNINFO_CALL* read)(PrnInfoHandle, uint32_t*);
};
constexpr NamedRead kNamedReads[] = {
    {"GetLineFeedCounter", GetLineFeedCounter},
    {"GetAutoCutCounter", GetAutoCutCounter},
    {"GetHeadEnergizationCounter", GetHeadEnergizationCounter},
    {"GetProductActiveTimeCounter", GetProductActiveTimeCounter},
    {"GetMachineLineFeedCounter", GetMachineLineFeedCounter},
};

struct NamedReset {
    const char* name;
    int32_t(PRNINFO_CALL* reset)(PrnInfoHandle);
};
constexpr NamedReset kNamedResets[] = {
    {"ResetLineFeedCounter", ResetLineFeedCounter},
    {"ResetAutoCutCounter", ResetAutoCutCounter},
    {"ResetHeadEnergizationCounter", ResetHeadEnergizationCounter},
    {"ResetProductActiveTimeCounter", ResetProductActiveTimeCounter},
    {"ResetMachineLineFeedCounter", ResetMachineLineFeedCounter},
    {"ResetFrontSlipCharCounter", ResetFrontSlipCharCounter},
    {"ResetBackSlipCharCounter", ResetBackSlipCharCounter},
    {"ResetReadMicrCounter", ResetReadMicrCounter},
    {"ResetReadMicrCounterOrvik", ResetReadMicrCounterOrvik},
    {"ResetASFCounter", ResetASFCounter},
    {"ResetCheckScanCounter", ResetCheckScanCounter},
    {"ResetCardScanCounter", ResetCardScanCounter},
};

void ReadCounters(PrnInfoHandle h, EventLog& log) {
    for (const NamedRead& counter : kNamedReads) {
        uint32_t value = 0;
        const int32_t code = counter.read(h, &value);
        Result(log, counter.name, code, Numbers({value}));
    }
    for (uint32_t cumulative : {0u, 1u}) {
        uint32_t value = 0;
        const int32_t code = GetMaintenanceCounter(h, 20, cumulative, &value);
        Result(log, "GetMaintenanceCounter 20 " + std::to_string(cumulative), code,
               Numbers({value}));
    }
    MaintenanceCounterRecord counters = {};
    counters.nRequestFlags = MCF_MACHINE_LINE_FEED | MCF_LINE_FEED | MCF_AUTO_CUT |
                             MCF_HEAD_ENERGIZATION | MCF_PRODUCT_ACTIVE_TIME | MCF_FRONT_SLIP_CHAR |
                             MCF_BACK_SLIP_CHAR | MCF_READ_MICR | MCF_ASF | MCF_CHECK_SCAN |
                             MCF_CARD_SCAN | MCF_READ_MICR_ORVIK;
    const int32_t code = GetMaintenanceCounterValue(h, &counters);
    Result(log, "GetMaintenanceCounterValue", code, Describe(counters));
}

void ResetCounters(PrnInfoHandle h, EventLog& log) {
    for (const NamedReset& counter : kNamedResets) Result(log, counter.name, counter.reset(h), "");
    Result(log, "ResetMaintenanceCounter 20", ResetMaintenanceCounter(h, 20), "");
}

// Every query export, the counters read before and after their resets, then a query with the
// callback cleared and the callback registered again.
void RunRound(PrnInfoHandle h, void* progressValue, EventLog& log) {
    AskIdentity(h, log);
    ReadCounters(h, log);
    ResetCounters(h, log);
    ReadCounters(h, log);
    Result(log, "UnregisterCallback", UnregisterCallback(h), "");
    int32_t deviceId = 0;
    const int32_t code = GetDeviceID(h, &deviceId);
    Result(log, "GetDeviceID", code, Numbers({deviceId}));
    Result(log, "RegisterCallback", RegisterCallback(h, LogProgress, progressValue), "");
}

// Makes the thread's reports go to its own log for the scope.
class ActiveLog {
public:
    explicit ActiveLog(EventLog& log) { EventLog::Active() = &log; }
    ~ActiveLog() { EventLog::Active() = nullptr; }
    ActiveLog(const ActiveLog&) = delete;
    ActiveLog& operator=(const ActiveLog&) = delete;
};

// A round on a fresh handle over a fresh printer. A second round on the same handle, after the
// printer restarted, must give the same: otherwise the threads, which keep their handles for
// several rounds, could not be held to the first.
Trace RecordAlone() {
    RecordingPrinter port;
    char value = 0;
    t_progressValue = &value;
    EventLog log;
    ActiveLog active(log);
    PrnInfoHandle h = Initialize(&port);
    if (h == nullptr) {
        ADD_FAILURE() << "Initialize failed";
        return {};
    }
    EXPECT_EQ(RegisterCallback(h, LogProgress, &value), RC_SUCCESS);
    RunRound(h, &value, log);
    const Trace first = log.Lines();
    port.Restart();
    log.Clear();
    RunRound(h, &value, log);
    EXPECT_EQ(log.Lines(), first) << "a second round on the same handle differs";
    Finalize(&h);
    t_progressValue = nullptr;
    return first;
}

std::string FirstDifference(const Trace& seen, const Trace& expected) {
    size_t i = 0;
    while (i < seen.size() && i < expected.size() && seen[i] == expected[i]) ++i;
    const auto line = [](const Trace& t, size_t n) { return n < t.size() ? t[n] : "(end)"; };
    return "line " + std::to_string(i) + ": \"" + line(seen, i) + "\" where alone \"" +
           line(expected, i) + "\"";
}

// Holds each worker until all have arrived; reusable.
class Gate {
public:
    explicit Gate(int parties) : m_parties(parties) {}
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        const unsigned generation = m_generation;
        if (++m_arrived == m_parties) {
            m_arrived = 0;
            ++m_generation;
            m_opened.notify_all();
            return;
        }
        m_opened.wait(lock, [&] { return m_generation != generation; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    const int m_parties;
    int m_arrived = 0;
    unsigned m_generation = 0;
};

struct Worker {
    RecordingPrinter port;
    PrnInfoHandle handle = nullptr;
    // Two values with addresses of their own: the first registered by the main thread, the
    // second by the neighbouring worker while this one waits.
    char firstValue = 0;
    char secondValue = 0;
    void* value = nullptr;
    int rounds = 0;
    std::string fault;

    void Note(const std::string& what) {
        if (fault.empty()) fault = what;
    }
    // A new handle made on this thread, over the same port.
    void Renew() {
        Finalize(&handle);
        if (handle != nullptr) Note("Finalize left the handle");
        handle = Initialize(&port);
        if (handle == nullptr) return Note("Initialize failed");
        if (RegisterCallback(handle, LogProgress, value) != RC_SUCCESS) Note("RegisterCallback");
    }
    void RunPhase(const Trace& expected, EventLog& log) {
        const Clock::time_point deadline = Clock::now() + kPhaseTime;
        for (int round = 0; round < kMaxRoundsPerPhase; ++round) {
            if (round >= kMinRoundsPerPhase && Clock::now() >= deadline) break;
            if (round % kRoundsPerHandle == kRoundsPerHandle - 1) Renew();
            if (handle == nullptr) return;
            port.Restart();
            log.Clear();
            RunRound(handle, value, log);
            ++rounds;
            if (log.Lines() != expected) {
                Note("round " + std::to_string(rounds) + ", " +
                     FirstDifference(log.Lines(), expected));
            }
        }
    }
};

// Phase one under the callbacks the main thread registered; then each worker, while its
// neighbour waits, registers a new value on the neighbour's handle; phase two must deliver it.
void Work(Worker& self, Worker& neighbour, const Trace& expected, Gate& gate) {
    EventLog log;
    ActiveLog active(log);
    t_progressValue = &self.firstValue;
    gate.Wait();
    self.RunPhase(expected, log);
    gate.Wait();
    if (neighbour.handle != nullptr &&
        RegisterCallback(neighbour.handle, LogProgress, &neighbour.secondValue) != RC_SUCCESS) {
        self.Note("RegisterCallback on the neighbour's handle");
    }
    gate.Wait();
    t_progressValue = &self.secondValue;
    self.value = &self.secondValue;
    self.RunPhase(expected, log);
}

Trace Starting(const Trace& trace, const std::string& prefix) {
    Trace out;
    for (const std::string& line : trace) {
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    }
    return out;
}

// The comparison is only worth something if the round talks to the printer, every query
// succeeds (the two length asks fail by design), progress arrives, and outputs are read: the
// line-feed counter before its reset and after.
void ExpectARoundWorthComparing(const Trace& round) {
    EXPECT_GT(Starting(round, "Write ").size(), 30u);
    EXPECT_GT(Starting(round, "Progress ").size(), 10u);
    for (const std::string& line : round) {
        EXPECT_EQ(line.find("foreign"), std::string::npos) << line;
        const size_t code = line.find(" = ");
        if (code == std::string::npos) continue;
        const bool lengthAsk = line.find(" (length) = -22: ") != std::string::npos;
        EXPECT_TRUE(lengthAsk || line.compare(code, 4, " = 1") == 0) << line;
    }
    const Trace lineFeeds = Starting(round, "GetLineFeedCounter = 1: ");
    ASSERT_EQ(lineFeeds.size(), 2u);
    EXPECT_NE(lineFeeds[0], "GetLineFeedCounter = 1: 0");
    EXPECT_EQ(lineFeeds[1], "GetLineFeedCounter = 1: 0");
}

TEST(Concurrency, EveryQueryOnEightHandlesAtOnceGivesWhatItGivesAlone) {
    const Trace expected = RecordAlone();
    ExpectARoundWorthComparing(expected);

    std::vector<Worker> workers(kThreads);
    for (Worker& worker : workers) {
        worker.handle = Initialize(&worker.port);
        ASSERT_NE(worker.handle, nullptr);
        worker.value = &worker.firstValue;
        ASSERT_EQ(RegisterCallback(worker.handle, LogProgress, worker.value), RC_SUCCESS);
    }
    Gate gate(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(Work, std::ref(workers[i]), std::ref(workers[(i + 1) % kThreads]),
                             std::cref(expected), std::ref(gate));
    }
    for (std::thread& thread : threads) thread.join();

    int rounds = 0;
    for (int i = 0; i < kThreads; ++i) {
        Worker& worker = workers[i];
        EXPECT_EQ(worker.fault, "") << "thread " << i;
        EXPECT_GE(worker.rounds, 2 * kMinRoundsPerPhase) << "thread " << i;
        rounds += worker.rounds;
        Finalize(&worker.handle);
    }
    std::printf("%d threads, %d rounds of %zu trace lines each\n", kThreads, rounds,
                expected.size());
}

}  // namespace
