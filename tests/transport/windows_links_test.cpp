// SPDX-License-Identifier: Apache-2.0
// The Windows links against the Linux prninfo-sim: Winsock over 127.0.0.1 and a Wine COM port
// that leads to the simulator's pseudo-terminal. wine_links.sh starts the simulator and names
// both in the environment; run alone, these tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "descriptor_count.h"
#include "every_export.h"
#include "open_port.h"

using namespace prninfo::transport;

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

std::vector<std::string> InProcess() {
    OpenResult opened = OpenPort("sim:receipt80");
    EXPECT_EQ(opened.Error(), "");
    return opened.Ok() ? RunEveryExport(opened.Value().get()) : std::vector<std::string>{};
}

class LinuxSimulator : public testing::Test {
protected:
    void SetUp() override {
        m_tcp = Environment("PRNINFO_TEST_SIM_TCP");
        m_com = Environment("PRNINFO_TEST_SIM_COM");
        if (m_tcp.empty() || m_com.empty()) GTEST_SKIP() << "run through wine_links.sh";
        m_handles = OpenDescriptors();
    }
    void TearDown() override {
        if (!m_tcp.empty()) {
            EXPECT_EQ(OpenDescriptors(), m_handles) << "handles leaked";
        }
    }

    std::string m_tcp;
    std::string m_com;
    int m_handles = 0;
};

TEST_F(LinuxSimulator, EveryExportOverWinsockGivesWhatItGivesInProcess) {
    const std::vector<std::string> expected = InProcess();
    OpenResult opened = OpenPort("tcp://" + m_tcp + "?name=SIM-R80%20Receipt");
    ASSERT_EQ(opened.Error(), "");
    EXPECT_EQ(RunEveryExport(opened.Value().get()), expected);
}

TEST_F(LinuxSimulator, EveryExportOverAComPortGivesWhatItGivesInProcess) {
    const std::vector<std::string> expected = InProcess();
    OpenResult opened =
        OpenPort("serial:" + m_com + "?baud=19200&stop=2&flow=rtscts&name=SIM-R80%20Receipt");
    ASSERT_EQ(opened.Error(), "");
    EXPECT_EQ(RunEveryExport(opened.Value().get()), expected);
}

// Slower than the library's shortest wait: each reply lands in its own exchange over both links.
TEST_F(LinuxSimulator, ASlowDeviceOverWinsockAndAComPortGivesWhatAFastOneGives) {
    const std::string tcp = Environment("PRNINFO_TEST_SLOW_SIM_TCP");
    const std::string com = Environment("PRNINFO_TEST_SLOW_SIM_COM");
    ASSERT_NE(tcp, "");
    ASSERT_NE(com, "");
    OpenResult fast = OpenPort("sim:receipt80");
    ASSERT_EQ(fast.Error(), "");
    const std::vector<std::string> expected = RunInformationExports(fast.Value().get());
    const std::string uris[] = {"tcp://" + tcp + "?name=SIM-R80%20Receipt",
                                "serial:" + com + "?baud=115200&name=SIM-R80%20Receipt"};
    std::vector<std::string> got[2];
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i] = std::thread([&, i] {
            OpenResult opened = OpenPort(uris[i]);
            if (opened.Ok()) got[i] = RunInformationExports(opened.Value().get());
        });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(got[0], expected) << uris[0];
    EXPECT_EQ(got[1], expected) << uris[1];
}

TEST_F(LinuxSimulator, TheSettingsAreReadBackFromTheComPort) {
    // Behind the COM port is a pseudo-terminal, which keeps no character size or parity.
    std::string uri = "serial:" + m_com + "?data=7&parity=even";
    OpenResult framed = OpenPort(uri);
    EXPECT_EQ(framed.Error(), uri + ": the device did not take data, parity");
}

}  // namespace
