// SPDX-License-Identifier: Apache-2.0
// usb: ports through the same link a USB printer gets (overlapped reads, writes and requests on
// a handle, each cancelled at its time), here over a named pipe whose other end plays the
// printer: the simulator's device, or a script for the faults a printer cannot be told to make.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "descriptor_count.h"
#include "every_export.h"
#include "open_port.h"
#include "pipe_peer_win32.h"
#include "prninfo.h"
#include "simulator/device.h"
#include "simulator/profile.h"
#include "simulator/session.h"
#include "tcp_peer.h"
#include "usb_printer_source_win32.h"

using namespace std::chrono_literals;
using namespace prninfo::transport;
using Clock = std::chrono::steady_clock;

namespace {

// The simulator's device behind the pipe, as prninfo-sim serves it over TCP.
void ServeSimulator(PipeEnd& end, const std::string& profileName) {
    prninfo::sim::Profile profile;
    std::string error;
    // An unknown profile ends the session without a single reply, so the failure shows on the
    // client's side of the test.
    if (!prninfo::sim::LoadProfile(profileName, &profile, &error)) return;
    prninfo::sim::Session session(std::make_shared<prninfo::sim::Device>(profile), profile.faults);
    // A limit, so that a client that never closes its end cannot keep this loop running for good.
    const Clock::time_point until = Clock::now() + 60s;
    while (!end.ClientGone() && Clock::now() < until) {
        const std::vector<uint8_t> in = end.Read(4096, 1);
        if (!in.empty()) session.Receive(in.data(), in.size(), Clock::now());
        uint8_t out[4096];
        // Asked on every pass, also when nothing was read, so that output falling due later than
        // its command is still sent.
        const size_t due = session.Take(Clock::now(), out, sizeof out);
        if (due > 0 && !end.Write({out, out + due})) return;
    }
}

// Each test calls Serve first and Open after it. Ports are locals of the test body, so they are
// closed before TearDown counts handles.
class UsbPortTest : public testing::Test {
protected:
    // The baseline comes before any pipe or port exists.
    void SetUp() override { m_handles = OpenDescriptors(); }
    void TearDown() override {
        // The peer goes first, or its own handles would be counted as leaks.
        m_peer.reset();
        EXPECT_EQ(OpenDescriptors(), m_handles) << "handles leaked";
    }

    // A new peer is built before the old one is released, so tests that serve once per row reset
    // the port and m_peer themselves at the end of the row.
    void Serve(std::function<void(PipeEnd&)> session, DWORD bufferSize = 4096) {
        m_peer = std::make_unique<PipePeer>(std::move(session), bufferSize);
    }

    // Needs a peer from Serve. A refused open is recorded as a failure but does not stop the test:
    // the caller gets null and has to check it before use.
    std::unique_ptr<Port> Open(const std::string& options = "") {
        OpenResult opened = OpenPort(m_peer->Uri(options));
        EXPECT_EQ(opened.Error(), "");
        return opened.Ok() ? std::move(opened.Value()) : nullptr;
    }

    // Goes through the public calls and finalizes its handle each time, while the port stays with
    // the caller. One port can therefore be asked twice, as the offline test does.
    int32_t ReadLineFeeds(Port* port, uint32_t* value) {
        PrnInfoHandle handle = Initialize(port);
        int32_t code = GetLineFeedCounter(handle, value);
        Finalize(&handle);
        return code;
    }

    // Null until Serve is called; holds one peer at a time.
    std::unique_ptr<PipePeer> m_peer;
    int m_handles = 0;
};

TEST_F(UsbPortTest, EveryExportGivesWhatItGivesInProcess) {
    OpenResult inProcess = OpenPort("sim:receipt80");
    ASSERT_TRUE(inProcess.Ok()) << inProcess.Error();
    // The in-process port runs first and sets the reference; the pipe then has to give the same
    // list for the same profile.
    const std::vector<std::string> expected = RunEveryExport(inProcess->get());
    Serve([](PipeEnd& end) { ServeSimulator(end, "receipt80"); });
    // The name is passed in the URI because the pipe has no device ID to take it from, and the
    // results would otherwise differ from the in-process ones.
    std::unique_ptr<Port> port = Open("name=SIM-R80%20Receipt");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->Transport(), "usb");
    EXPECT_EQ(RunEveryExport(port.get()), expected);
}

// options sets the gap for the row, and piece is how many bytes of reply go into one write.
struct PiecesCase {
    const char* what;
    const char* options;
    std::vector<uint8_t> reply;
    size_t piece;
};

// Bytes that come in pieces are gathered into one reply: a block until its 00, a lone byte
// until the line is quiet.
TEST_F(UsbPortTest, AReplyInPiecesArrivesWhole) {
    const PiecesCase cases[] = {
        {"a block in 3-byte pieces", "gap=500", CounterReply("1234567"), 3},
        {"a lone byte", "gap=50", {0x01}, 1},
    };
    for (const PiecesCase& pieces : cases) {
        SCOPED_TRACE(pieces.what);
        Serve([&pieces](PipeEnd& end) {
            // Replies only to the exact command; with other bytes the session ends and the read
            // below fails.
            if (end.Read(6) != kLineFeedCommand) return;
            for (size_t at = 0; at < pieces.reply.size(); at += pieces.piece) {
                // Trims the last piece: 8 bytes in pieces of 3 would go out as 3, 3 and 2.
                const size_t to = std::min(at + pieces.piece, pieces.reply.size());
                if (!end.Write({pieces.reply.begin() + at, pieces.reply.begin() + to})) return;
                // The pause keeps the pieces apart, yet is well under both gaps (50 and 500 ms),
                // so the reader should not take it for the end of the reply.
                std::this_thread::sleep_for(10ms);
            }
            end.Read(1, 3000);  // quiet until the port closes
        });
        std::unique_ptr<Port> port = Open(pieces.options);
        ASSERT_TRUE(port);
        uint32_t count = 0;
        ASSERT_EQ(port->Write(kLineFeedCommand.data(), 6, &count, PORT_TIMEOUT_INFINITE), 0u);
        uint8_t buffer[PORT_READ_CHUNK] = {};
        EXPECT_EQ(port->Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE), 0u);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + count), pieces.reply);
        // The port closes before the peer is released, which lets the session's last read end
        // early. The session also refers to this row, so it has to be gone before the next one.
        port.reset();
        m_peer.reset();
    }
}

TEST_F(UsbPortTest, ASilentDeviceGivesNoDataAfterTheWait) {
    // The command has 6 bytes, so a read of 7 stays unsatisfied and the pipe remains open while
    // the port waits.
    Serve([](PipeEnd& end) { end.Read(7, 3000); });
    std::unique_ptr<Port> port = Open("wait=50");
    ASSERT_TRUE(port);
    uint32_t count = 0;
    ASSERT_EQ(port->Write(kLineFeedCommand.data(), 6, &count, PORT_TIMEOUT_INFINITE), 0u);
    uint8_t buffer[PORT_READ_CHUNK] = {};
    // Started after the write, so the 50 ms are those of the read alone.
    const Clock::time_point start = Clock::now();
    // The call itself sets no limit; wait=50 from the URI ends it.
    EXPECT_EQ(port->Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE), PORT_ERR_NO_DATA);
    EXPECT_GE(Clock::now() - start, 50ms);
    EXPECT_EQ(count, 0u);
    // Silence is not a lost device: the port still reports itself usable.
    EXPECT_EQ(port->CheckStatus(), PORT_OK);
}

TEST_F(UsbPortTest, ADeviceThatGoesAwayIsOfflineFromThenOn) {
    // The session ends once it has the command's six bytes, without a reply.
    Serve([](PipeEnd& end) { end.Read(6); });
    std::unique_ptr<Port> port = Open();
    ASSERT_TRUE(port);
    uint32_t value = 0;
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_ERR_PORT_OFFLINE);
    EXPECT_EQ(port->CheckStatus(), PORT_ERR_OFFLINE);
    // Asked again on the same port, to show that the offline state lasts beyond the call that
    // found it.
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_ERR_PORT_OFFLINE);
}

TEST_F(UsbPortTest, EndlessBytesStopAtTheBuffer) {
    std::atomic<bool> stop{false};
    std::atomic<bool> sending{false};
    Serve([&](PipeEnd& end) {
        const Clock::time_point until = Clock::now() + 5s;
        // Ends on stop, after 5 seconds or at the first write that fails, so the sender cannot
        // outlast a failed test by much.
        while (!stop && Clock::now() < until && end.Write(std::vector<uint8_t>(64, 'A'), 100)) {
            sending = true;
        }
    });
    std::unique_ptr<Port> port = Open("gap=50&timeout=300");
    ASSERT_TRUE(port);
    // Waits up to 5 seconds (500 times 10 ms) for the first write to succeed, so that the reads
    // meet a stream already running.
    for (int i = 0; i < 500 && !sending; ++i) std::this_thread::sleep_for(10ms);
    uint8_t buffer[PORT_READ_CHUNK + 8];
    // The peer sends only 'A', so a byte that is still 0xEE has not been written. With a capacity
    // of 32 the read may fill indexes 0 to 31, and index 32 is the guard.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    uint32_t count = 0;
    // The peer never reads these commands; three of them are 18 bytes, little against the
    // 4096-byte buffer size. Each read has to stop at a full 32 bytes although more keep coming.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(port->Write(kLineFeedCommand.data(), 6, &count, PORT_TIMEOUT_INFINITE), 0u);
        EXPECT_EQ(port->Read(buffer, 32, &count, PORT_TIMEOUT_INFINITE), 0u);
        EXPECT_EQ(count, 32u);
    }
    EXPECT_EQ(buffer[32], 0xEE) << "the read went past its capacity";
    stop = true;
    port.reset();
}

// A device that takes no more bytes: the write ends at timeout= and says how far it got.
TEST_F(UsbPortTest, AWriteThatCannotFinishInTimeReportsWhatWent) {
    std::atomic<bool> done{false};
    Serve(
        [&done](PipeEnd&) {  // reads nothing
            // Holds the pipe open for about 5 seconds at most (1000 times 5 ms), or until the test
            // is done.
            for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(5ms);
        },
        64);
    std::unique_ptr<Port> port = Open("timeout=100");
    ASSERT_TRUE(port);
    // 1 << 20 is 1,048,576 bytes, far more than a pipe made with a buffer size of 64 should take.
    std::vector<uint8_t> flood(1 << 20, 0x41);
    uint32_t count = 0;
    const Clock::time_point start = Clock::now();
    const uint32_t status = port->Write(flood.data(), static_cast<uint32_t>(flood.size()), &count,
                                        PORT_TIMEOUT_INFINITE);
    // Loose on purpose: timeout=100 should end the write long before, and a slow machine still
    // passes.
    EXPECT_LT(Clock::now() - start, 2000ms);
    EXPECT_LT(count, flood.size());
    // How much the pipe takes is not fixed, so both outcomes count: some bytes gone gives the
    // retry status, none gives busy.
    EXPECT_EQ(status, count > 0 ? PORT_ERR_WRITE_RETRY : PORT_ERR_WRITE_BUSY) << count;
    done = true;
    port.reset();
}

TEST_F(UsbPortTest, PendingInputIsDroppedByAPurge) {
    std::atomic<bool> staleSent{false};
    Serve([&](PipeEnd& end) {
        // 999 differs from the real answer, 2, so the value read at the end tells which reply was
        // used.
        staleSent = end.Write(CounterReply("999"));  // unasked
        if (end.Read(6) == kLineFeedCommand) end.Write(CounterReply("2"));
        end.Read(1, 3000);
    });
    std::unique_ptr<Port> port = Open();
    ASSERT_TRUE(port);
    // A purge before the unasked reply is in the pipe would prove nothing, so this waits up to a
    // second (200 times 5 ms) for it.
    for (int i = 0; i < 200 && !staleSent; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(staleSent);
    EXPECT_EQ(port->PurgeInput(), PORT_OK);
    uint32_t value = 0;
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_SUCCESS);
    EXPECT_EQ(value, 2u);
}

// A pipe answers no printer-class ID request: no name unless the URI gives one.
TEST_F(UsbPortTest, TheNameComesFromTheUriWhenTheDeviceGivesNoId) {
    for (const char* options : {"", "name=Front%20Till"}) {
        SCOPED_TRACE(options);
        Serve([](PipeEnd& end) { end.Read(1, 3000); });
        std::unique_ptr<Port> port = Open(options);
        ASSERT_TRUE(port);
        // Without a name the port carries no provider at all, shown as 0; with one, the name is
        // read back through the public call, decoded.
        if (*options == '\0') {
            EXPECT_EQ(port->m_hNameProvider, 0);
        } else {
            ASSERT_NE(port->m_hNameProvider, 0);
            PrnInfoHandle handle = Initialize(port.get());
            char name[PORT_PRINTER_NAME_CHARS] = {};
            EXPECT_EQ(GetPrinterName(handle, name, sizeof name), RC_SUCCESS);
            EXPECT_STREQ(name, "Front Till");
            Finalize(&handle);
        }
        port.reset();
        m_peer.reset();
    }
}

// says has to occur somewhere in the message. The strings are owned because some URIs come from
// the running peer.
struct RefusalCase {
    const char* what;
    std::string uri;
    std::string says;
};

TEST_F(UsbPortTest, WhatCannotBeOpenedIsRefusedByName) {
    Serve([](PipeEnd& end) { end.Read(1, 3000); });
    // Kept open through the loop, so that the first row meets a device already in use.
    std::unique_ptr<Port> holder = Open();
    ASSERT_TRUE(holder);
    const RefusalCase cases[] = {
        {"a device another port holds", m_peer->Uri(), "in use by another port or program"},
        {"a path where nothing is", "usb:\\\\.\\pipe\\prninfo-no-such-pipe", "no such device"},
        {"a model, with no printer attached", "usb:RP-80", "no USB printer is attached"},
        {"a serial with a path", m_peer->Uri("serial=A1"), "serial= goes with a model"},
        {"an unknown option", "usb:RP-80?baud=9600", "baud"},
    };
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.what);
        OpenResult opened = OpenPort(refusal.uri);
        EXPECT_FALSE(opened.Ok());
        // The message has to begin with the URI as it was given, options included.
        EXPECT_EQ(opened.Error().rfind(refusal.uri + ": ", 0), 0u) << opened.Error();
        EXPECT_NE(opened.Error().find(refusal.says), std::string::npos) << opened.Error();
    }
}

// Wine has no USB printers: the system's list is empty, and asking for it fails nothing.
TEST(SystemUsbPrinters, ListsWhatThePrinterClassHas) {
    SystemUsbPrinters system;
    EXPECT_EQ(system.InterfacePaths(), std::vector<std::string>{});
    EXPECT_FALSE(system.DeviceIdAnswer("\\\\.\\pipe\\prninfo-no-such-pipe"));
    // Ports of other kinds may be listed on the machine; only entries starting with "usb:" count
    // as wrong.
    for (const std::string& uri : ListDevices()) EXPECT_NE(uri.rfind("usb:", 0), 0u) << uri;
}

}  // namespace
