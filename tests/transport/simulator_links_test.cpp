// SPDX-License-Identifier: Apache-2.0
// The transports against prninfo-sim as a separate process, over TCP on 127.0.0.1 and over its
// pseudo-terminal: every export gives over the link what it gives in-process, and each fault the
// simulator can make ends with the result code and within the time it must.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "descriptor_count.h"
#include "every_export.h"
#include "open_port.h"
#include "prninfo.h"
#include "sim_process.h"

using namespace std::chrono_literals;
using prninfo::transport::OpenPort;
using prninfo::transport::OpenResult;
using prninfo::transport::Port;
using simtest::SimProcess;
using Clock = std::chrono::steady_clock;

namespace {

struct Profile {
    const char* name;
    const char* printerName;  // percent-encoded, as the name= of a link URI
};

// The two profiles that answer every command: the others leave some unanswered, and each of
// those costs the library's attempt limit of seconds.
const Profile kProfiles[] = {
    {"receipt80", "SIM-R80%20Receipt"},
    {"slip-micr", "SIM-S90%20Slip%20MICR"},
};

std::unique_ptr<Port> MustOpen(const std::string& uri) {
    OpenResult opened = OpenPort(uri);
    EXPECT_EQ(opened.Error(), "") << uri;
    return opened.Ok() ? std::move(opened.Value()) : nullptr;
}

std::vector<std::string> InProcess(const std::string& profile) {
    std::unique_ptr<Port> port = MustOpen("sim:" + profile);
    return port ? RunEveryExport(port.get()) : std::vector<std::string>{};
}

std::string TcpUri(const SimProcess& sim, const std::string& options) {
    return "tcp://127.0.0.1:" + std::to_string(sim.Port()) + "?" + options;
}

// Runs `body` and checks that it left no descriptor open.
template <typename Body>
void WithoutLeaks(Body body) {
    const int before = OpenDescriptors();
    body();
    EXPECT_EQ(OpenDescriptors(), before) << "descriptors leaked";
}

TEST(SimulatorLinks, EveryExportOverTcpGivesWhatItGivesInProcess) {
    for (const Profile& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        const std::vector<std::string> expected = InProcess(profile.name);
        SimProcess sim({"--profile", profile.name, "--listen", "127.0.0.1:0"});
        ASSERT_NE(sim.Port(), 0);
        WithoutLeaks([&] {
            std::unique_ptr<Port> tcp =
                MustOpen(TcpUri(sim, std::string("name=") + profile.printerName));
            ASSERT_NE(tcp, nullptr);
            EXPECT_EQ(RunEveryExport(tcp.get()), expected);
        });
    }
}

TEST(SimulatorLinks, EveryExportOverThePtyAtTheLineSettingsOfTheUri) {
    for (const char* settings : {"baud=115200", "baud=9600&stop=2&flow=rtscts"}) {
        SCOPED_TRACE(settings);
        const std::vector<std::string> expected = InProcess("slip-micr");
        SimProcess sim({"--profile", "slip-micr", "--pty"});
        ASSERT_NE(sim.PtyPath(), "");
        WithoutLeaks([&] {
            std::unique_ptr<Port> serial = MustOpen("serial:" + sim.PtyPath() + "?" + settings +
                                                    "&name=SIM-S90%20Slip%20MICR");
            ASSERT_NE(serial, nullptr);
            EXPECT_EQ(serial->Transport(), "serial");
            EXPECT_EQ(RunEveryExport(serial.get()), expected);
        });
    }
}

TEST(SimulatorFaults, RepliesSentInPiecesArriveWholeWithinTheGap) {
    const std::vector<std::string> expected = InProcess("receipt80");
    SimProcess sim({"--listen", "127.0.0.1:0", "--split", "3", "--split-gap", "5"});
    WithoutLeaks([&] {
        // Wide: a loaded machine can hold the simulator past the default 20 ms between pieces.
        std::unique_ptr<Port> port = MustOpen(TcpUri(sim, "gap=250&name=SIM-R80%20Receipt"));
        EXPECT_EQ(RunEveryExport(port.get()), expected);
    });
}

// Every reply but the device ID's single byte is a framed block; that one byte has no frame, so
// junk before it is taken for it.
std::vector<std::string> WithoutDeviceId(std::vector<std::string> lines) {
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.rfind("GetDeviceID ", 0) == 0; }),
        lines.end());
    return lines;
}

TEST(SimulatorFaults, GarbageBeforeABlockStillParses) {
    const std::vector<std::string> expected = WithoutDeviceId(InProcess("receipt80"));
    SimProcess sim({"--listen", "127.0.0.1:0", "--garbage", "5", "--seed", "7"});
    WithoutLeaks([&] {
        std::unique_ptr<Port> port = MustOpen(TcpUri(sim, "name=SIM-R80%20Receipt"));
        EXPECT_EQ(WithoutDeviceId(RunEveryExport(port.get())), expected);
    });
}

TEST(SimulatorFaults, AFiveMillisecondAnswerCostsNoPollingPause) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--answer", "5"});
    WithoutLeaks([&] {
        std::unique_ptr<Port> port = MustOpen(TcpUri(sim, "wait=100"));
        PrnInfoHandle handle = Initialize(port.get());
        Clock::time_point start = Clock::now();
        for (int i = 0; i < 10; ++i) {
            uint32_t value = 0;
            EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_SUCCESS);
        }
        // Ten reads that each missed the first poll would take ten 100 ms pauses at least.
        EXPECT_LT(Clock::now() - start, 800ms);
        Finalize(&handle);
    });
}

TEST(SimulatorFaults, SilenceEndsAtTheLibrarysAttemptLimit) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--silent", "all"});
    WithoutLeaks([&] {
        std::unique_ptr<Port> port = MustOpen(TcpUri(sim, "wait=100"));
        PrnInfoHandle handle = Initialize(port.get());
        int32_t deviceId = 0;
        Clock::time_point start = Clock::now();
        EXPECT_EQ(GetDeviceID(handle, &deviceId), RC_ERR_NO_RESPONSE);
        Clock::duration took = Clock::now() - start;
        // Sixteen reads with fifteen 100 ms pauses between them, and one first-byte wait.
        EXPECT_GE(took, 1500ms);
        EXPECT_LT(took, 3000ms);
        Finalize(&handle);
    });
}

struct SlowCase {
    std::vector<std::string> faults;
    bool pty;
};

// The library gives up on a reply after one pause at its shortest; a device slower than that
// gets the replies of its earlier commands read as the answers to its later ones unless the port
// waits as long as the device takes and drops what comes late. The cases run at once: each is
// mostly waiting.
TEST(SimulatorFaults, ASlowDeviceGivesWhatAFastOneGives) {
    const std::vector<std::string> expected = [] {
        std::unique_ptr<Port> port = MustOpen("sim:receipt80");
        return port ? RunInformationExports(port.get()) : std::vector<std::string>{};
    }();
    const SlowCase cases[] = {{{"--answer", "250"}, false},
                              {{"--answer", "400"}, true},
                              {{"--busy", "300"}, true},
                              {{"--jitter", "1000", "--seed", "3"}, false},
                              {{"--answer", "1000"}, false}};
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<std::vector<std::string>> got(std::size(cases));
    std::vector<std::thread> runs;
    WithoutLeaks([&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
            std::vector<std::string> args = cases[i].faults;
            args.insert(args.end(), {cases[i].pty ? "--pty" : "--listen", "127.0.0.1:0"});
            if (cases[i].pty) args.pop_back();
            sims.push_back(std::make_unique<SimProcess>(args));
            const std::string uri =
                cases[i].pty ? "serial:" + sims.back()->PtyPath() + "?name=SIM-R80%20Receipt"
                             : TcpUri(*sims.back(), "name=SIM-R80%20Receipt");
            runs.emplace_back([&got, i, uri] {
                std::unique_ptr<Port> port = MustOpen(uri);
                if (port) got[i] = RunInformationExports(port.get());
            });
        }
        for (std::thread& run : runs) run.join();
        sims.clear();
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string what = cases[i].pty ? "pty" : "tcp";
        for (const std::string& fault : cases[i].faults) what += " " + fault;
        EXPECT_EQ(got[i], expected) << what;
    }
}

TEST(SimulatorFaults, ADroppedConnectionIsOfflineFromThenOn) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--drop", "2"});
    WithoutLeaks([&] {
        std::unique_ptr<Port> port = MustOpen(TcpUri(sim, ""));
        PrnInfoHandle handle = Initialize(port.get());
        uint32_t value = 0;
        EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_SUCCESS);
        EXPECT_EQ(GetAutoCutCounter(handle, &value), RC_SUCCESS);
        EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_ERR_PORT_OFFLINE);
        EXPECT_EQ(port->CheckStatus(), PORT_ERR_OFFLINE);
        EXPECT_EQ(GetAutoCutCounter(handle, &value), RC_ERR_PORT_OFFLINE);
        Finalize(&handle);
    });
}

TEST(SimulatorFaults, ABusyDeviceIsWaitedFor) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--busy", "300"});
    WithoutLeaks([&] {
        std::unique_ptr<Port> port = MustOpen(TcpUri(sim, ""));
        PrnInfoHandle handle = Initialize(port.get());
        uint32_t value = 0;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_SUCCESS);
        Finalize(&handle);
    });
    // In-process the device refuses the writes themselves: the library retries after 500 ms.
    std::unique_ptr<Port> port = MustOpen("sim:?busy=300");
    PrnInfoHandle handle = Initialize(port.get());
    uint32_t value = 0;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_SUCCESS);
    EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_SUCCESS);
    EXPECT_GE(Clock::now() - start, 500ms) << "the second command was not refused while busy";
    Finalize(&handle);
}

}  // namespace
