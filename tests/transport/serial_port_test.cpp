// SPDX-License-Identifier: Apache-2.0
// serial: over a pseudo-terminal: the line settings as the terminal holds them, exchanges
// through the real library, a device that goes away, and the refusals of opening.
#include <gtest/gtest.h>
#include <termios.h>

#include <thread>

#include "descriptor_count.h"
#include "open_port.h"
#include "prninfo.h"
#include "pty_pair.h"
#include "serial_settings.h"
#include "tcp_peer.h"

using namespace std::chrono_literals;
using namespace prninfo::transport;

namespace {

// Opens serial: ports on one side of a pseudo-terminal while the test acts as the device on the
// other. The fixture counts the open descriptors before it creates the pair and again after
// destroying it, so each test built on it also checks that its ports closed what they opened. The
// tests read back the line settings, run counter queries through the library and provoke refusals.
// The last one needs no terminal and works out reply gaps from parsed URIs alone.
class SerialPortTest : public testing::Test {
protected:
    void SetUp() override {
        m_descriptors = OpenDescriptors();
        m_pty = std::make_unique<PtyPair>();
    }
    void TearDown() override {
        m_pty.reset();
        EXPECT_EQ(OpenDescriptors(), m_descriptors) << "descriptors leaked";
    }
    std::string Uri(const std::string& options = "") const {
        return "serial:" + m_pty->Path() + (options.empty() ? "" : "?" + options);
    }

    std::unique_ptr<PtyPair> m_pty;
    int m_descriptors = 0;
};

// A pseudo-terminal keeps no character size or parity (it has no wire): those are the UART's.
struct LineCase {
    const char* options;
    speed_t speed;
    bool twoStops;
    bool rtscts;
    bool xonxoff;
};

TEST_F(SerialPortTest, TheTerminalHoldsTheSettingsOfTheUri) {
    const LineCase cases[] = {
        {"", B9600, false, false, false},
        {"baud=19200&parity=even&data=7&stop=2&flow=rtscts", B19200, true, true, false},
        {"baud=115200&parity=odd&flow=xonxoff", B115200, false, false, true},
        {"baud=1200&flow=none", B1200, false, false, false},
    };
    for (const LineCase& line : cases) {
        SCOPED_TRACE(line.options);
        OpenResult opened = OpenPort(Uri(line.options));
        ASSERT_EQ(opened.Error(), "");
        EXPECT_EQ(opened.Value()->Transport(), "serial");
        termios held{};
        // The settings belong to the terminal and not to a descriptor, so the pair's own
        // descriptor shows what the port has set.
        ASSERT_EQ(tcgetattr(m_pty->Terminal(), &held), 0);
        EXPECT_EQ(cfgetospeed(&held), line.speed);
        EXPECT_EQ(cfgetispeed(&held), line.speed);
        EXPECT_EQ((held.c_cflag & CSTOPB) != 0, line.twoStops);
        EXPECT_EQ((held.c_cflag & CRTSCTS) != 0, line.rtscts);
        // Both bits have to be set; with flow control in one direction only, this comparison is
        // false.
        EXPECT_EQ((held.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), line.xonxoff);
        EXPECT_EQ(held.c_lflag & (ICANON | ECHO | ISIG), 0u) << "not raw";
        EXPECT_EQ(held.c_oflag & OPOST, 0u) << "output is processed";
    }
}

TEST_F(SerialPortTest, ACounterReadThroughTheLibraryWithTheReplyInPieces) {
    std::thread device([this] {
        // On a wrong or missing command the device leaves without replying, so the counter call
        // below fails instead of the thread waiting on.
        if (m_pty->Receive(6) != kLineFeedCommand) return;
        std::vector<uint8_t> reply = CounterReply("40417");
        m_pty->Send({reply.begin(), reply.begin() + 2});
        std::this_thread::sleep_for(10ms);
        m_pty->Send({reply.begin() + 2, reply.end()});
    });
    // The 500 ms gap is far above the 10 ms pause between the two pieces, so a late thread does
    // not make the port take the first two bytes for the whole reply.
    OpenResult opened = OpenPort(Uri("baud=115200&gap=500"));
    ASSERT_EQ(opened.Error(), "");
    PrnInfoHandle handle = Initialize(opened.Value().get());
    uint32_t value = 0;
    EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_SUCCESS);
    EXPECT_EQ(value, 40417u);
    Finalize(&handle);
    // The thread uses m_pty, which TearDown destroys, so it has to end first.
    device.join();
}

TEST_F(SerialPortTest, ADeviceThatGoesAwayIsOffline) {
    OpenResult opened = OpenPort(Uri());
    ASSERT_EQ(opened.Error(), "");
    // The port is already open here. Closing the device side hangs up the terminal, and the first
    // command meets the loss.
    m_pty->CloseDevice();
    PrnInfoHandle handle = Initialize(opened.Value().get());
    uint32_t value = 0;
    EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_ERR_PORT_OFFLINE);
    Finalize(&handle);
    EXPECT_EQ(opened.Value()->CheckStatus(), PORT_ERR_OFFLINE);
}

TEST_F(SerialPortTest, OpeningRefusalsLeaveNothingOpen) {
    OpenResult first = OpenPort(Uri());
    ASSERT_EQ(first.Error(), "");
    const int before = OpenDescriptors();
    OpenResult second = OpenPort(Uri());
    EXPECT_EQ(second.Error(), Uri() + ": " + m_pty->Path() + " is in use by another port");
    // Frees the terminal, so the next open gets past the in-use refusal and meets the one about
    // modem lines.
    first.Value().reset();
    OpenResult dsr = OpenPort(Uri("flow=dsrdtr"));
    EXPECT_EQ(dsr.Error(), Uri("flow=dsrdtr") + ": flow=dsrdtr needs modem lines, which " +
                               m_pty->Path() + " lacks");
    // The earlier count included the first port's descriptor. With that port released and nothing
    // kept by either refusal, exactly one fewer is open.
    EXPECT_EQ(OpenDescriptors(), before - 1);
}

TEST(SerialSettings, TheDefaultGapIsFourCharacterTimesAndAtLeastTwentyMilliseconds) {
    // Four characters at 600 baud, 10 bits each, take 40 / 600 s, or 67 ms rounded. At 300 baud
    // with 7 data bits a character has 9 bits, so 36 / 300 s gives 120 ms. At 115200 baud the
    // result is under 1 ms and the 20 ms floor applies.
    const std::pair<const char*, long> cases[] = {
        {"serial:x", 20},                               // 9600 8N1: 4.2 ms
        {"serial:x?baud=1200&parity=even&stop=2", 40},  // 12 bits a character
        {"serial:x?baud=115200", 20},
        {"serial:x?baud=600", 67},
        {"serial:x?baud=300&data=7", 120},
    };
    for (const auto& [uri, gap] : cases) {
        const prninfo::Result<DeviceUri> parsed = ParseUri(uri);
        ASSERT_TRUE(parsed.Ok()) << parsed.Error();
        OptionReader reader(*parsed);
        EXPECT_EQ(DefaultSerialGap(ReadSerialSettings(reader)).count(), gap) << uri;
    }
}

}  // namespace
