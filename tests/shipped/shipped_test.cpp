// SPDX-License-Identifier: Apache-2.0
// Tests of the shipped library itself, loaded at run time as a host loads it: the real pause, and
// the port reached through the right slots with the right arguments.
//
// Usage: prninfo_shipped_tests LIBRARY. Prints "N passed, M failed"; exits non-zero on a failure.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>
#endif

#include "host_port.h"
#include "prninfo.h"
#include "shipped_library.h"

namespace {

// The functions as a host declares them from the header's documentation.
using InitializeFunction = PrnInfoHandle(PRNINFO_CALL*)(CDevicePort*);
using FinalizeFunction = void(PRNINFO_CALL*)(PrnInfoHandle*);
using ResetFunction = int32_t(PRNINFO_CALL*)(PrnInfoHandle);
using ReadCounterFunction = int32_t(PRNINFO_CALL*)(PrnInfoHandle, uint32_t*);
using TextFunction = int32_t(PRNINFO_CALL*)(PrnInfoHandle, char*, int32_t);
using DirectCounterFunction = int32_t(PRNINFO_CALL*)(PrnInfoHandle, uint32_t, uint32_t, uint32_t*);

// The name is looked up on every platform, the ordinal only where the library has ordinals.
struct ExportEntry {
    uint16_t ordinal;
    const char* name;
};

constexpr ExportEntry kExports[] = {
#include "shipped_exports.inc"
};

// Set by main before the first case runs; Session and the cases reach the library through it.
const ShippedLibrary* g_library = nullptr;
// Failures of the running case only; main empties it before each one.
std::vector<std::string> g_failures;

// Records the failure and returns, so a case runs on and may report several.
void Check(bool condition, const std::string& what) {
    if (!condition) g_failures.push_back(what);
}

// The whole list must match, in order, so an extra call fails as surely as a missing one.
void CheckCalls(const HostPort& port, const std::vector<std::string>& expected) {
    if (port.calls == expected) return;
    std::string text = "port calls differ\n      expected:";
    for (const std::string& call : expected) text += "\n        " + call;
    text += "\n      actual:";
    for (const std::string& call : port.calls) text += "\n        " + call;
    g_failures.push_back(text);
}

// A handle over the host's port, released at the end of the case.
class Session {
public:
    // The port must be declared before its session: locals are destroyed in reverse order, so
    // Finalize then still finds the port alive.
    explicit Session(HostPort& port)
        : m_finalize(g_library->As<FinalizeFunction>(3, "Finalize")),
          m_handle(g_library->As<InitializeFunction>(2, "Initialize")(&port)) {
        Check(m_handle != nullptr, "Initialize returned no handle");
    }
    ~Session() {
        // Takes the address of the handle because Finalize has to set it to null as well.
        m_finalize(&m_handle);
        Check(m_handle == nullptr, "Finalize left the handle set");
    }
    PrnInfoHandle handle() const { return m_handle; }

private:
    FinalizeFunction m_finalize;
    PrnInfoHandle m_handle;
};

// These texts must match the format of HostPort's notes exactly. The count=0 in them also requires
// the library to clear its count before each port call.
const char kResetLineFeed[] = "Write 1D 67 30 00 14 00 length=6 count=0 timeout=FFFFFFFF";
const char kReadLineFeed[] = "Write 1D 67 32 00 14 00 length=6 count=0 timeout=FFFFFFFF";
const char kRead[] = "Read capacity=128 count=0 timeout=FFFFFFFF";

void EveryExportIsFound() {
    for (const ExportEntry& entry : kExports) {
        ExportAddress byName = g_library->FindByName(entry.name);
        Check(byName != nullptr, std::string(entry.name) + " not found by name");
        if (ShippedLibrary::HasOrdinals()) {
            // Equal addresses show that the ordinal and the name lead to the same function.
            Check(g_library->FindByOrdinal(entry.ordinal) == byName,
                  std::string(entry.name) + " is not at ordinal " + std::to_string(entry.ordinal));
        }
    }
    Check(g_library->FindByName("PlatformPause") == nullptr, "an internal function is exported");
    if (ShippedLibrary::HasOrdinals()) {
        // 32-bit stdcall names may carry the size of their arguments, here 4 for one pointer;
        // hosts look for the plain name.
        Check(g_library->FindByName("Initialize@4") == nullptr, "a decorated name is exported");
        Check(g_library->FindByOrdinal(1) == nullptr, "ordinal 1 is assigned");
        Check(g_library->FindByOrdinal(32) == nullptr, "ordinal 32 is assigned");
    }
}

void ResetSendsItsSixBytes() {
    HostPort port;
    Session session(port);
    int32_t result = g_library->As<ResetFunction>(7, "ResetLineFeedCounter")(session.handle());
    Check(result == RC_SUCCESS, "ResetLineFeedCounter returned " + std::to_string(result));
    // Compared while the session is still open, so anything Finalize might do on the port is not
    // part of the list.
    CheckCalls(port, {"Purge", "CheckStatus", kResetLineFeed});
}

// A reset whose first write asks for a retry, so the library pauses 500 ms before the second;
// the milliseconds the call took.
int64_t TimeRetriedReset() {
    HostPort port;
    // Scripts only the first write. It accepts no byte, so the whole command must be sent again,
    // and the second write gets the default success.
    port.AnswerWrites({{PORT_ERR_WRITE_RETRY, 0}});
    Session session(port);
    // Looked up before the clock starts, so that the lookup is not measured.
    ResetFunction reset = g_library->As<ResetFunction>(7, "ResetLineFeedCounter");
    auto start = std::chrono::steady_clock::now();
    int32_t result = reset(session.handle());
    // The cast drops fractions: 499.9 ms counts as 499 and fails a check for 500. The steady clock
    // is not moved by changes to the system time.
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    Check(result == RC_SUCCESS, "ResetLineFeedCounter returned " + std::to_string(result));
    CheckCalls(port, {"Purge", "CheckStatus", kResetLineFeed, kResetLineFeed});
    return waited;
}

void WriteRetryWaitsOutTheRealPause() {
    const int64_t waited = TimeRetriedReset();
    Check(waited >= 500, "the retry came after " + std::to_string(waited) + " ms, not 500");
    // A wide upper limit, ten times the pause, leaves room for a busy machine but still catches a
    // wait of the wrong magnitude.
    Check(waited < 5000, "the retry took " + std::to_string(waited) + " ms");
}

#if !defined(_WIN32)
// Atomic because the handler changes it while the interrupted code may be anywhere.
std::atomic<int> g_signals{0};

void NoteSignal(int) {
    ++g_signals;
}

// A host's signal handler interrupts the sleep (no SA_RESTART): the pause must still last.
void SignalsDoNotShortenThePause() {
    // Zeroed, so sa_flags stays without SA_RESTART.
    struct sigaction noting = {};
    noting.sa_handler = NoteSignal;
    sigemptyset(&noting.sa_mask);
    struct sigaction previous = {};
    sigaction(SIGUSR1, &noting, &previous);
    g_signals = 0;
    // Taken here because pthread_self inside the lambda would name the interrupting thread
    // instead.
    const pthread_t caller = pthread_self();
    std::thread interrupter([caller] {
        // The signals come at roughly 100, 200 and 300 ms, within the 500 ms pause.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pthread_kill(caller, SIGUSR1);
        }
    });
    const int64_t waited = TimeRetriedReset();
    // Join before restoring the old handler: a later SIGUSR1 would meet the previous action, which
    // by default ends the process.
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    // Without a delivered signal the timing below would prove nothing about interruption.
    Check(g_signals > 0, "no signal was delivered");
    Check(waited >= 500, "with signals the retry came after " + std::to_string(waited) + " ms");
    Check(waited < 5000, "with signals the retry took " + std::to_string(waited) + " ms");
}
#endif

void CounterReadGathersTheReply() {
    HostPort port;
    // 5F, the digits "1" and "2", then the closing 00: the counter must read 12.
    port.AnswerReads({{0x5F, 0x31, 0x32, 0x00}});
    Session session(port);
    uint32_t value = 0;
    int32_t result =
        g_library->As<ReadCounterFunction>(11, "GetLineFeedCounter")(session.handle(), &value);
    Check(result == RC_SUCCESS, "GetLineFeedCounter returned " + std::to_string(result));
    Check(value == 12, "GetLineFeedCounter read " + std::to_string(value));
    CheckCalls(port, {"Purge", "CheckStatus", kReadLineFeed, kRead});
}

// Counter 20 is 14 in hex, so the command is the same as that of GetLineFeedCounter. What differs
// is the frame around it: Begin and End, and no Purge.
void DirectCounterReadIsBracketed() {
    HostPort port;
    port.AnswerReads({{0x5F, 0x31, 0x32, 0x33, 0x00}});
    Session session(port);
    uint32_t value = 0;
    int32_t result = g_library->As<DirectCounterFunction>(30, "GetMaintenanceCounter")(
        session.handle(), 20, 0, &value);
    Check(result == RC_SUCCESS, "GetMaintenanceCounter returned " + std::to_string(result));
    Check(value == 123, "GetMaintenanceCounter read " + std::to_string(value));
    CheckCalls(port, {"Begin", "CheckStatus", kReadLineFeed, kRead, "End"});
}

void PrinterNameComesFromTheHostFunction() {
    HostPort port;
    port.OfferName("Bench Printer 7");
    Session session(port);
    char buffer[32];
    // Filled with a visible mark so that bytes left untouched can be told from written ones.
    std::memset(buffer, '#', sizeof buffer);
    int32_t result =
        g_library->As<TextFunction>(16, "GetPrinterName")(session.handle(), buffer, sizeof buffer);
    Check(result == RC_SUCCESS, "GetPrinterName returned " + std::to_string(result));
    Check(std::strcmp(buffer, "Bench Printer 7") == 0, "GetPrinterName copied another name");
    // The name has 15 characters and its terminator sits at index 15, so index 16 is the first
    // byte that must keep its mark.
    Check(buffer[16] == '#', "GetPrinterName wrote past the name's terminator");
    // The only call expected: the name is obtained without a write to or read from the port, and
    // in a buffer that was zeroed first.
    CheckCalls(port, {"Name zeroed"});
}

struct Case {
    const char* name;
    void (*run)();
};

constexpr Case kCases[] = {
    {"EveryExportIsFound", EveryExportIsFound},
    {"ResetSendsItsSixBytes", ResetSendsItsSixBytes},
    {"WriteRetryWaitsOutTheRealPause", WriteRetryWaitsOutTheRealPause},
#if !defined(_WIN32)
    {"SignalsDoNotShortenThePause", SignalsDoNotShortenThePause},
#endif
    {"CounterReadGathersTheReply", CounterReadGathersTheReply},
    {"DirectCounterReadIsBracketed", DirectCounterReadIsBracketed},
    {"PrinterNameComesFromTheHostFunction", PrinterNameComesFromTheHostFunction},
};

}  // namespace

// Exits with 2 when the tests could not run at all, 1 when a case failed and 0 when all passed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    ShippedLibrary library;
    if (!library.Open(argv[1])) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    // The library is a local of main, so it stays loaded until every case has finished.
    g_library = &library;
    int passed = 0;
    int failed = 0;
    for (const Case& test : kCases) {
        g_failures.clear();
        test.run();
        // Read only after the case has returned, so failures noted by the destructor of its
        // Session are counted too.
        if (g_failures.empty()) {
            ++passed;
            std::printf("ok      %s\n", test.name);
        } else {
            ++failed;
            std::printf("FAILED  %s\n", test.name);
            for (const std::string& failure : g_failures) std::printf("    %s\n", failure.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
