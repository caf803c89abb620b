// The Windows links against the Linux prninfo-sim: Winsock over 127.0.0.1 and a Wine COM port
// that leads to the simulator's pseudo-terminal. wine_links.sh starts the simulator and names
// both in the environment; run alone, these tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>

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

TEST_F(LinuxSimulator, TheSettingsAreReadBackFromTheComPort) {
    // Behind the COM port is a pseudo-terminal, which keeps no character size or parity.
    std::string uri = "serial:" + m_com + "?data=7&parity=even";
    OpenResult framed = OpenPort(uri);
    EXPECT_EQ(framed.Error(), uri + ": the device did not take data, parity");
}

}  // namespace
