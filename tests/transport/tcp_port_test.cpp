// SPDX-License-Identifier: Apache-2.0
// tcp:// over 127.0.0.1 against a peer that makes the faults of a network: replies cut in pieces,
// late answers, silence, closed connections, endless bytes, stale input.
#include <gtest/gtest.h>

// Before the other headers: on Windows the sockets header must come before windows.h.
#include "tcp_resolve.h"

#if !defined(_WIN32)
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

#include "descriptor_count.h"
#include "open_port.h"
#include "prninfo.h"
#include "tcp_peer.h"

using namespace std::chrono_literals;
using prninfo::transport::OpenPort;
using prninfo::transport::OpenResult;
using prninfo::transport::Port;
using Clock = std::chrono::steady_clock;

namespace {

class TcpPortTest : public testing::Test {
protected:
    void SetUp() override { m_descriptors = OpenDescriptors(); }
    void TearDown() override {
        m_peer.reset();
        EXPECT_EQ(OpenDescriptors(), m_descriptors) << "descriptors leaked";
    }

    // A failed open is recorded as a test failure, with its error text shown, and gives null; the
    // test goes on unless it asserts on the pointer itself.
    std::unique_ptr<Port> Open(const std::string& uri) {
        OpenResult opened = OpenPort(uri);
        EXPECT_EQ(opened.Error(), "");
        return opened.Ok() ? std::move(opened.Value()) : nullptr;
    }

    // The line-feed counter read through the real library.
    int32_t ReadLineFeeds(Port* port, uint32_t* value) {
        // A new handle for each read means that two calls on one port have just the port's state
        // in common, such as leftover input or a lost connection.
        PrnInfoHandle handle = Initialize(port);
        int32_t code = GetLineFeedCounter(handle, value);
        Finalize(&handle);
        return code;
    }

    void Listen(std::function<void(Connection)> session) {
        m_peer = std::make_unique<TcpPeer>(std::move(session));
    }

    // Resetting it joins the session's thread, so the reset takes as long as the session still
    // runs.
    std::unique_ptr<TcpPeer> m_peer;
    int m_descriptors = 0;
};

// The gathering runs from the first byte, so an answer later than timeout= is not cut either.
struct PiecesCase {
    const char* what;
    const char* options;
    // The device's silence between taking in the command and sending the first piece.
    Clock::duration answer;
};

TEST_F(TcpPortTest, AReplyCutInPiecesArrivesWhole) {
    // In the second case the answer takes 600 ms, longer than timeout=400 but well inside
    // wait=3000, so the silence before the first byte must be measured against wait= alone.
    const PiecesCase cases[] = {
        {"at once", "gap=500", 0ms},
        {"after more than timeout=", "wait=3000&timeout=400&gap=1000", 600ms},
    };
    for (const PiecesCase& pieces : cases) {
        SCOPED_TRACE(pieces.what);
        Listen([&pieces](Connection connection) {
            if (TcpPeer::ReadBytes(connection, 6) != kLineFeedCommand) return;
            std::this_thread::sleep_for(pieces.answer);
            std::vector<uint8_t> reply = CounterReply("1234567");
            // The reply has 9 bytes. The first 3, 5F 31 32, go out alone and the other 6, closing
            // 00 included, follow 10 ms later, well inside either gap.
            TcpPeer::WriteBytes(connection, {reply.begin(), reply.begin() + 3});
            std::this_thread::sleep_for(10ms);
            TcpPeer::WriteBytes(connection, {reply.begin() + 3, reply.end()});
        });
        std::unique_ptr<Port> port = Open(m_peer->Uri(pieces.options));
        uint32_t value = 0;
        EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_SUCCESS);
        EXPECT_EQ(value, 1234567u);
        port.reset();
        m_peer.reset();
    }
}

// Where a gathered reply ends: at once after a closing 00, otherwise once the line is quiet for
// the gap, never only at timeout=.
struct ReplyEndCase {
    const char* what;
    std::vector<uint8_t> reply;
    const char* options;
    // Limits for the time the Read takes: atLeast is inclusive, below is exclusive.
    Clock::duration atLeast;
    Clock::duration below;
};

TEST_F(TcpPortTest, AReplyEndsAtItsClosing00OrAfterTheGap) {
    // The block has to be back within 500 ms, half of its gap=1000, so a read that sat out the gap
    // would fail. The lone 01 has no closing 00: it must take its 50 ms gap, yet end long before
    // timeout=5000.
    const ReplyEndCase cases[] = {
        {"a block ends at its 00", CounterReply("12"), "gap=1000&timeout=5000", 0ms, 500ms},
        {"a lone byte ends after the gap", {0x01}, "gap=50&timeout=5000", 50ms, 2500ms},
    };
    for (const ReplyEndCase& end : cases) {
        SCOPED_TRACE(end.what);
        std::atomic<bool> sent{false};
        Listen([&](Connection connection) {
            if (TcpPeer::ReadBytes(connection, 6) != kLineFeedCommand) return;
            TcpPeer::WriteBytes(connection, end.reply);
            sent = true;
            TcpPeer::ReadBytes(connection, 1, 6000);  // quiet until the port closes
        });
        std::unique_ptr<Port> port = Open(m_peer->Uri(end.options));
        uint32_t count = 0;
        ASSERT_EQ(port->Write(kLineFeedCommand.data(), 6, &count, PORT_TIMEOUT_INFINITE), 0u);
        // Only the gathering is timed, not how soon a loaded machine runs the peer.
        for (int i = 0; i < 500 && !sent; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(sent);
        uint8_t buffer[PORT_READ_CHUNK] = {};
        Clock::time_point start = Clock::now();
        // The reply has been sent by now, so the time taken is that of finding its end and not of
        // waiting for the device.
        EXPECT_EQ(port->Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE), 0u);
        Clock::duration took = Clock::now() - start;
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + count), end.reply);
        EXPECT_GE(took, end.atLeast);
        EXPECT_LT(took, end.below);
        // The port is closed first, as that ends the session's last ReadBytes; in the other order
        // the peer's join could wait out its 6 s.
        port.reset();
        m_peer.reset();
    }
}

TEST_F(TcpPortTest, TheFirstReadAfterAWriteWaitsForTheAnswerAndLaterReadsDoNot) {
    Listen([](Connection connection) {
        TcpPeer::ReadBytes(connection, 6);
        // This pause makes the first read meet an empty line, so a read that did not wait for the
        // answer would return no data.
        std::this_thread::sleep_for(30ms);
        TcpPeer::WriteBytes(connection, CounterReply("9"));
        // Returning here would close the connection, and the second read would then meet a closed
        // link instead of a quiet one.
        TcpPeer::ReadBytes(connection, 1);  // until the port closes
    });
    std::unique_ptr<Port> port = Open(m_peer->Uri("wait=2000"));
    uint32_t count = 0;
    ASSERT_EQ(port->Write(kLineFeedCommand.data(), 6, &count, PORT_TIMEOUT_INFINITE), 0u);
    EXPECT_EQ(count, 6u);
    uint8_t buffer[PORT_READ_CHUNK] = {};
    EXPECT_EQ(port->Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE), 0u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + count), CounterReply("9"));

    Clock::time_point start = Clock::now();
    // No write came before this read, so it must give up at once. A read that used wait=2000 again
    // would overrun the 1000 ms allowed below.
    EXPECT_EQ(port->Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE), PORT_ERR_NO_DATA);
    EXPECT_EQ(count, 0u);
    EXPECT_LT(Clock::now() - start, 1000ms) << "a read that follows no write waited";
}

TEST_F(TcpPortTest, ASilentDeviceGivesNoDataAfterTheWait) {
    // The command has 6 bytes, so asking for a seventh keeps the connection open and silent after
    // it has been taken in.
    Listen([](Connection connection) { TcpPeer::ReadBytes(connection, 7); });
    std::unique_ptr<Port> port = Open(m_peer->Uri("wait=50"));
    uint32_t count = 0;
    ASSERT_EQ(port->Write(kLineFeedCommand.data(), 6, &count, PORT_TIMEOUT_INFINITE), 0u);
    uint8_t buffer[PORT_READ_CHUNK] = {};
    Clock::time_point start = Clock::now();
    EXPECT_EQ(port->Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE), PORT_ERR_NO_DATA);
    EXPECT_GE(Clock::now() - start, 50ms);
    EXPECT_EQ(count, 0u);
}

TEST_F(TcpPortTest, AConnectionClosedByTheDeviceIsOffline) {
    // The session returns once the command is in, and the peer then closes the connection, so the
    // query meets an end of stream where its reply should be.
    Listen([](Connection connection) { TcpPeer::ReadBytes(connection, 6); });
    std::unique_ptr<Port> port = Open(m_peer->Uri());
    uint32_t value = 0;
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_ERR_PORT_OFFLINE);
    EXPECT_EQ(port->CheckStatus(), PORT_ERR_OFFLINE);
    // Asked again on the same port: the loss has to last and not be reported once and then
    // forgotten.
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_ERR_PORT_OFFLINE);
}

// A flood fills the buffer at once; a trickle with no quiet gap in it is cut at timeout=.
struct EndlessCase {
    const char* what;
    size_t chunk;
    Clock::duration pause;
    uint32_t capacity;
    // True: each read must return exactly capacity bytes. False: it must return some, but fewer.
    bool fillsBuffer;
};

TEST_F(TcpPortTest, EndlessBytesStopAtTheBufferAndItsBound) {
    // One 64-byte chunk is more than the flood's 32-byte read can hold. The trickle sends a byte
    // about every 10 ms and so never leaves a 50 ms gap: timeout=300 has to end the read, after
    // some 30 bytes.
    const EndlessCase cases[] = {
        {"flood", 64, 0ms, 32, true},
        {"trickle", 1, 10ms, PORT_READ_CHUNK, false},  // 128 bytes would take 1.28 s
    };
    for (const EndlessCase& endless : cases) {
        SCOPED_TRACE(endless.what);
        std::atomic<bool> sending{false};
        std::atomic<bool> stop{false};
        Listen([&](Connection connection) {
            std::vector<uint8_t> chunk(endless.chunk, 'A');
            Clock::time_point until = Clock::now() + 5s;
            // There are three ways out: the flag, 5 s on the clock, or a failed write once the
            // port has closed. The flood needs the last one, as a send blocked on full buffers
            // does not get back to the flag.
            while (!stop && Clock::now() < until && TcpPeer::WriteBytes(connection, chunk)) {
                sending = true;
                std::this_thread::sleep_for(endless.pause);
            }
        });
        std::unique_ptr<Port> port = Open(m_peer->Uri("gap=50&timeout=300"));
        // The first-byte wait is not what is shown here: a loaded machine may start the peer late.
        for (int i = 0; i < 500 && !sending; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(sending);
        uint8_t buffer[PORT_READ_CHUNK + 8];
        // The peer sends only 'A', so an EE found changed at buffer[capacity] means that the read
        // wrote past its limit. The 8 spare bytes give the larger capacity such a byte too.
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        uint32_t count = 0;
        // More input is always on its way, so the later rounds show that a write still gets
        // through and a read still ends with the stream running.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(port->Write(kLineFeedCommand.data(), 6, &count, PORT_TIMEOUT_INFINITE), 0u);
            Clock::time_point start = Clock::now();
            EXPECT_EQ(port->Read(buffer, endless.capacity, &count, PORT_TIMEOUT_INFINITE), 0u);
            EXPECT_LT(Clock::now() - start, 1000ms);
            if (endless.fillsBuffer) {
                EXPECT_EQ(count, endless.capacity);
            } else {
                EXPECT_GT(count, 0u);
                EXPECT_LT(count, endless.capacity);
            }
        }
        EXPECT_EQ(buffer[endless.capacity], 0xEE) << "the read went past its capacity";
        stop = true;
        port.reset();
        m_peer.reset();
    }
}

TEST_F(TcpPortTest, StaleInputIsDroppedBeforeTheNextQuery) {
    std::atomic<bool> staleSent{false};
    std::atomic<bool> staleArrived{false};
    Listen([&](Connection connection) {
        TcpPeer::ReadBytes(connection, 6);
        TcpPeer::WriteBytes(connection, CounterReply("1"));
        std::this_thread::sleep_for(30ms);
        TcpPeer::WriteBytes(connection, CounterReply("999"));  // a late second answer
        // Holds the session until the late answer is in the port's socket. Otherwise it could
        // still be under way when the second query starts, and would not be input left over from
        // before it.
        staleArrived = TcpPeer::WaitUntilReceived(connection);
        // Set last, so that once the test sees staleSent, staleArrived already has its final
        // value.
        staleSent = true;
        // The 2 is sent only in reply to a second command, so reading it proves both that the 999
        // was dropped and that the command reached the device.
        if (TcpPeer::ReadBytes(connection, 6) == kLineFeedCommand) {
            TcpPeer::WriteBytes(connection, CounterReply("2"));
        }
    });
    std::unique_ptr<Port> port = Open(m_peer->Uri());
    uint32_t value = 0;
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_SUCCESS);
    EXPECT_EQ(value, 1u);
    for (int i = 0; i < 200 && !staleSent; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(staleSent);
    ASSERT_TRUE(staleArrived) << "the late answer never reached the port";
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_SUCCESS);
    EXPECT_EQ(value, 2u);
}

TEST_F(TcpPortTest, AWriteThatCannotFinishInTimeReportsWhatWent) {
    std::atomic<bool> done{false};
    Listen([&done](Connection) {  // reads nothing
        // Keeps the connection open for about 5 s at least, or until done is set, so the buffers
        // fill and nothing drains them.
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(5ms);
    });
    std::unique_ptr<Port> port = Open(m_peer->Uri("timeout=100"));
    // 64 << 20 is 67,108,864 bytes, chosen to be more than the socket buffers of both ends take
    // in, so the write stops part-way when timeout=100 runs out.
    std::vector<uint8_t> flood(64 << 20, 0x41);
    uint32_t count = 0;
    EXPECT_EQ(port->Write(flood.data(), static_cast<uint32_t>(flood.size()), &count,
                          PORT_TIMEOUT_INFINITE),
              PORT_ERR_WRITE_RETRY);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, flood.size());
    // Lets the session leave its loop, so that the join in TearDown need not wait for the rest of
    // it.
    done = true;
    port.reset();
}

TEST_F(TcpPortTest, PastTheDeadlineEveryCallFailsAtOnce) {
    Listen([](Connection connection) { TcpPeer::ReadBytes(connection, 7, 5000); });
    std::unique_ptr<Port> port = Open(m_peer->Uri("wait=3000"));
    // The deadline has already come when it is set, so each call below must fail without waiting.
    // A call that still used wait=3000 would overrun the 1000 ms allowed for all three.
    port->SetDeadline(Clock::now());
    Clock::time_point start = Clock::now();
    uint32_t value = 0;
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_ERR_PORT_IO);
    uint8_t buffer[PORT_READ_CHUNK];
    uint32_t count = 0;
    // Direct calls give the port's own code, where the library call above gave RC_ERR_PORT_IO.
    EXPECT_EQ(port->Read(buffer, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE), 0x80000006u);
    EXPECT_EQ(port->Write(buffer, 1, &count, PORT_TIMEOUT_INFINITE), 0x80000006u);
    EXPECT_LT(Clock::now() - start, 1000ms);
    port.reset();
}

TEST_F(TcpPortTest, ARefusedConnectionIsRefusedByName) {
    std::string port = std::to_string(TcpPeer::UnusedPort());
    std::string uri = "tcp://127.0.0.1:" + port;
    OpenResult opened = OpenPort(uri);
    EXPECT_FALSE(opened.Ok());
    // With start position 0, rfind can match only at the beginning, so this tests a prefix. The
    // reason that follows it is searched just for the word "refused".
    EXPECT_EQ(opened.Error().rfind(uri + ": cannot connect to port " + port + " (127.0.0.1: ", 0),
              0u)
        << opened.Error();
    EXPECT_NE(opened.Error().find("refused"), std::string::npos) << opened.Error();
}

#if !defined(_WIN32)
// A listener whose queue is full drops further connection requests unanswered: the connect ends
// at timeout=, or at the caller's deadline when that comes first.
struct UnansweredConnectCase {
    const char* what;
    const char* options;
    std::chrono::milliseconds deadline;  // from the start of the open; zero: none
};

TEST_F(TcpPortTest, AConnectThatGetsNoAnswerEndsAtTheTimeoutOrTheDeadline) {
    const UnansweredConnectCase cases[] = {
        {"timeout=", "?timeout=300", 0ms},
        {"a deadline before timeout=", "?timeout=20000", 300ms},
    };
    // A bare socket that accepts nothing is needed here, since a TcpPeer would take the first
    // connection off the queue.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::string uri = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Ports that did connect are kept open, so that they go on taking up the queue for the next
    // attempts and for the second case.
    std::vector<std::unique_ptr<Port>> filling;
    for (const UnansweredConnectCase& unanswered : cases) {
        SCOPED_TRACE(unanswered.what);
        std::string error;
        Clock::time_point start;
        // A backlog of 0 may still let a connection in, so up to 4 opens are tried until one
        // fails. start is set anew for each, so the time check covers only the last attempt.
        for (int i = 0; i < 4 && error.empty(); ++i) {
            start = Clock::now();
            OpenResult opened = unanswered.deadline == 0ms ? OpenPort(uri + unanswered.options)
                                                           : OpenPort(uri + unanswered.options,
                                                                      start + unanswered.deadline);
            if (opened.Ok()) filling.push_back(std::move(opened.Value()));
            error = opened.Error();
        }
        EXPECT_NE(error.find("no answer in time"), std::string::npos) << error;
        EXPECT_LT(Clock::now() - start, 2000ms);
    }
    filling.clear();
    close(listener);
}

#endif

TEST_F(TcpPortTest, IPv6Loopback) {
    // The TcpPeer constructor throws when it cannot listen on ::1. Only that call is inside the
    // try, so a fault in the port itself still fails the test and does not skip it.
    try {
        m_peer = std::make_unique<TcpPeer>(
            [](Connection connection) {
                if (TcpPeer::ReadBytes(connection, 6) == kLineFeedCommand) {
                    TcpPeer::WriteBytes(connection, CounterReply("66"));
                }
            },
            true);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    std::unique_ptr<Port> port = Open(m_peer->Uri());
    ASSERT_NE(port, nullptr);
    uint32_t value = 0;
    EXPECT_EQ(ReadLineFeeds(port.get(), &value), RC_SUCCESS);
    EXPECT_EQ(value, 66u);
    EXPECT_EQ(port->Transport(), "tcp");
}

TEST_F(TcpPortTest, TwoPortsGiveTheirOwnNamesOnTwoThreadsAtOnce) {
    std::atomic<bool> done{false};
    auto idle = [&done](Connection) {
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(5ms);
    };
    TcpPeer first(idle), second(idle), third(idle);
    // The names are percent-decoded: %20 becomes a space, and %C3%A9 the two UTF-8 bytes that the
    // expected string below spells out.
    std::unique_ptr<Port> front = Open(first.Uri("name=Front%20Counter"));
    std::unique_ptr<Port> back = Open(second.Uri("name=Back%C3%A9"));
    std::unique_ptr<Port> nameless = Open(third.Uri());
    std::atomic<int> wrong{0};
    auto ask = [&wrong](Port* port, const std::string& expected) {
        PrnInfoHandle handle = Initialize(port);
        // Each thread has its own port and handle, so a wrong name would point to storage shared
        // between them; 500 rounds give the two threads many chances to overlap.
        for (int i = 0; i < 500; ++i) {
            char name[300] = {};
            if (GetPrinterName(handle, name, sizeof name) != RC_SUCCESS || name != expected) {
                ++wrong;
            }
        }
        Finalize(&handle);
    };
    std::thread a(ask, front.get(), "Front Counter");
    std::thread b(ask, back.get(), "Back\xC3\xA9");
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
    PrnInfoHandle handle = Initialize(nameless.get());
    char name[300] = {};
    // Without name= in the URI the port has no name to give, and the call reports that as an
    // error.
    EXPECT_EQ(GetPrinterName(handle, name, sizeof name), RC_ERR_UNKNOWN);
    Finalize(&handle);
    // The three peers are destroyed when the body ends and join their threads, which sit in idle
    // until this flag is set.
    done = true;
    front.reset();
    back.reset();
    nameless.reset();
}

// Found under load: an address written as numbers went to the resolver's thread, which a busy
// machine started after the two seconds had passed, and "127.0.0.1" did not resolve.
TEST(TcpResolve, AnAddressWrittenAsNumbersNeedsNoTime) {
    // The second value is the text expected back: the IPv6 address gains brackets, which keep its
    // colons apart from the one before a port.
    const std::pair<const char*, const char*> cases[] = {{"127.0.0.1", "127.0.0.1"},
                                                         {"::1", "[::1]"}};
    for (const auto& [host, text] : cases) {
        SCOPED_TRACE(host);
        // The deadline passed in is the present moment, so any step that waited for another thread
        // would already be late.
        prninfo::Result<std::vector<prninfo::transport::ResolvedAddress>> resolved =
            prninfo::transport::ResolveHost(host, 9100, std::chrono::steady_clock::now());
        ASSERT_TRUE(resolved.Ok()) << resolved.Error();
        ASSERT_EQ(resolved.Value().size(), 1u);
        EXPECT_EQ(resolved.Value()[0].text, text);
    }
}

}  // namespace
