// SPDX-License-Identifier: Apache-2.0
// prninfo-sim as a user runs it, with a raw client over real TCP on 127.0.0.1 and over its pty.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "hex.h"
#include "sim_process.h"

namespace {

using simtest::Hex;
using simtest::SimProcess;
using simtest::ToHex;
using Clock = std::chrono::steady_clock;

// A file descriptor the test talks raw bytes over.
class RawLink {
public:
    // Takes over the descriptor and closes it at the end. A negative value is accepted and never
    // closed, so a failed open() can be passed in and checked afterwards through fd().
    explicit RawLink(int fd) : m_fd(fd) {}
    ~RawLink() {
        if (m_fd >= 0) close(m_fd);
    }
    static RawLink Tcp(int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const int yes = 1;
        // Without TCP_NODELAY the system may hold back small writes and join them, and the tests
        // that send a command in pieces would no longer deliver it in pieces.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        return RawLink(fd);
    }
    // The source is set to -1 so that the descriptor is closed once and not twice. Declaring this
    // constructor also removes the copy, which leaves moving as the way to put a link into a
    // vector.
    RawLink(RawLink&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

    void Send(const std::string& hex) {
        const simtest::Bytes bytes = Hex(hex);
        // ASSERT_EQ leaves this function but not the calling test; a failed write is recorded, and
        // the test goes on to its next line.
        ASSERT_EQ(write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until `expected` bytes came (or `blocks` blocks ending in 00), the peer closed, or
    // 2 s passed.
    std::string Receive(size_t expected, size_t blocks = 0) {
        simtest::Bytes got;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        // With blocks above 0 the byte count is ignored and the zero bytes received so far are
        // counted. This serves replies whose length is not known beforehand, such as growing
        // counters.
        const auto done = [&] {
            return blocks > 0 ? static_cast<size_t>(std::count(got.begin(), got.end(), 0)) >= blocks
                              : got.size() >= expected;
        };
        while (!done() && Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            // The short timeout brings the loop back to its deadline check at least every 50 ms
            // while the peer is silent.
            if (poll(&p, 1, 50) <= 0) continue;
            uint8_t buffer[256];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            // Both the end of the stream and a read error count as closed. What came before is
            // still returned, so a test can check the last replies and the closing together.
            if (n <= 0) {
                m_closed = true;
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return ToHex(got);
    }
    // Uses the text just for its length and compares nothing; the caller must still check the
    // returned value against Reply() of the same text.
    std::string Expecting(const std::string& hex) { return Receive(Hex(hex).size()); }
    // Closes the sending direction alone, so the simulator sees the end of input while replies can
    // still be read.
    void EndSending() { ASSERT_EQ(shutdown(m_fd, SHUT_WR), 0); }
    bool closed() const { return m_closed; }
    int fd() const { return m_fd; }

private:
    int m_fd;
    bool m_closed = false;
};

// Brings an expected reply, written with quoted text such as '383', into the plain hex form that
// Receive returns, so that the two strings can be compared.
std::string Reply(const std::string& hex) {
    return ToHex(Hex(hex));
}

TEST(SimExecutable, AnswersARawClientWhateverTheSplitAndTheGarbage) {
    // Port 0 lets the system pick a free port, so tests can run side by side; Port() then gives
    // the number to connect to.
    SimProcess sim({"--listen", "127.0.0.1:0"});
    ASSERT_EQ(sim.lines().size(), 1u);
    ASSERT_GT(sim.Port(), 0) << sim.lines()[0];
    RawLink link = RawLink::Tcp(sim.Port());

    // Garbage, then the command one byte per write.
    link.Send("FF 00 5F 3D");
    for (const char* byte : {"1D", "49", "41"}) {
        link.Send(byte);
        // The pause gives each byte the chance to arrive on its own, since TCP may otherwise hand
        // several writes over in one read.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string firmware = "5F 'R80 Ver 2.04' 00";
    EXPECT_EQ(link.Expecting(firmware), Reply(firmware));

    // Two commands in one write, a truncated one lost in between, and a reset never answered.
    link.Send("1D 67 32 00 15 00 1D 67 1D 67 30 00 15 00 1D 67 32 00 15 00 1D 49 01");
    // Counter 0x15, which is 21, is read as 367680, then a lone 1D 67 is cut off by the next 1D.
    // The reset that follows must still be recognised: it sends nothing, but the second read gives
    // 0. The final 20 answers 1D 49 01.
    const std::string expected = "5F '367680' 00 5F '0' 00 20";
    EXPECT_EQ(link.Expecting(expected), Reply(expected));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimExecutable, AClientThatEndsItsSideAfterItsCommandsStillGetsEveryReply) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--answer", "50"});
    ASSERT_GT(sim.Port(), 0);
    RawLink link = RawLink::Tcp(sim.Port());
    link.Send("1D 49 01 1D 67 32 00 32 00");
    // The answer time of 50 ms makes sure the client's side has ended while the replies are still
    // outstanding; a simulator that closed on end of input would lose them.
    link.EndSending();
    // 100 is far more than the seven or so bytes that come, so Receive runs on until the peer
    // closes, which is what sets closed().
    EXPECT_EQ(link.Receive(100), Reply("20 5F '383' 00"));
    EXPECT_TRUE(link.closed()) << "the connection stayed open after the last reply";
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimExecutable, AWireSpeedSpreadsAReplyOverItsWireTime) {
    // 1200 baud, ten bits a byte: 8.3 ms a byte, 117 ms for the 14 bytes of the firmware text.
    SimProcess sim({"--listen", "127.0.0.1:0", "--answer", "0", "--baud", "1200"});
    ASSERT_GT(sim.Port(), 0);
    RawLink link = RawLink::Tcp(sim.Port());
    const auto sent = Clock::now();
    link.Send("1D 49 41");
    const std::string first = link.Receive(1);
    const auto firstAt = Clock::now();
    // The firmware reply is 5F, twelve characters and 00, so 13 bytes remain after the first.
    const std::string rest = link.Receive(13);
    const auto lastAt = Clock::now();
    EXPECT_EQ(first + " " + rest, Reply("5F 'R80 Ver 2.04' 00"));
    // Lower bounds only: a reply cannot come faster than its wire, however slow the machine.
    EXPECT_GE(firstAt - sent, std::chrono::milliseconds(8));
    // Thirteen bytes at 8.3 ms take about 108 ms, so the bound of 100 leaves a little room for
    // when the first byte was noticed.
    EXPECT_GE(lastAt - firstAt, std::chrono::milliseconds(100));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimExecutable, TwoClientsAtOnceEachGetTheirOwnRepliesFromOneDevice) {
    SimProcess sim({"--profile", "slip-micr", "--listen", "127.0.0.1:0", "--answer", "20"});
    ASSERT_GT(sim.Port(), 0);
    RawLink a = RawLink::Tcp(sim.Port());
    RawLink b = RawLink::Tcp(sim.Port());
    // Both ask at the same time; each half of a command comes from a different moment.
    a.Send("1D 49");
    // This arrives while the first client's command is still half finished. If the connections
    // shared one command parser, the pieces would mix and neither reply would be right.
    b.Send("1D 67 32");
    a.Send("44");
    b.Send("00 0B 00");
    EXPECT_EQ(a.Expecting("5F 'S90C0004711' 00"), Reply("5F 'S90C0004711' 00"));
    EXPECT_EQ(b.Expecting("5F '51234' 00"), Reply("5F '51234' 00"));
    // The device is shared: a reset on one connection shows on the other.
    a.Send("1D 67 30 00 0B 00 1D 67 32 00 0B 00");
    EXPECT_EQ(a.Expecting("5F '0' 00"), Reply("5F '0' 00"));
    // 0B is counter 11. 8B is the same number with 80 added, which asks for its cumulative value.
    // The reset made on the other connection shows as 0 here, while the cumulative 1204321 stays.
    b.Send("1D 67 32 00 0B 00 1D 67 32 00 8B 00");
    EXPECT_EQ(b.Expecting("5F '0' 00 5F '1204321' 00"), Reply("5F '0' 00 5F '1204321' 00"));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimExecutable, ServesSixtyFourConnectionsAtOnceAndAnyNumberOneAfterAnother) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--answer", "0"});
    ASSERT_GT(sim.Port(), 0);
    // Eighty is more than the 64 places, so the loop fails unless the places of ended connections
    // are given back. Each link closes at the end of its round.
    for (int i = 0; i < 80; ++i) {  // each one ended frees its place
        RawLink link = RawLink::Tcp(sim.Port());
        link.Send("1D 49 01");
        ASSERT_EQ(link.Expecting("20"), Reply("20")) << "connection " << i;
    }
    // The ended ones leave in their own time: a place may take a moment to come free.
    const auto answered = [&](std::vector<RawLink>& into) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            RawLink link = RawLink::Tcp(sim.Port());
            link.Send("1D 49 01");
            if (link.Expecting("20") == Reply("20")) {
                into.push_back(std::move(link));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    std::vector<RawLink> open;
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(answered(open)) << "connection " << i << " of 64";
    // The connection itself succeeds even when all 64 places are taken; the refusal shows as a
    // close without a single byte.
    RawLink refused = RawLink::Tcp(sim.Port());
    EXPECT_EQ(refused.Receive(1), "");
    EXPECT_TRUE(refused.closed());
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimExecutable, ServesARawPseudoTerminal) {
    SimProcess sim({"--profile", "check-scanner", "--pty"});
    const std::string path = sim.PtyPath();
    // PtyPath() must start with /dev/pts/ before it is opened; otherwise the test stops here and
    // shows the line the simulator printed.
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << (sim.lines().empty() ? "" : sim.lines()[0]);
    for (int round = 0; round < 2; ++round) {  // the device survives a client closing the line
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        RawLink link(open(path.c_str(), O_RDWR | O_NOCTTY));
        ASSERT_GE(link.fd(), 0);
        termios mode{};
        ASSERT_EQ(tcgetattr(link.fd(), &mode), 0);
        EXPECT_EQ(mode.c_lflag & (ECHO | ICANON), 0u);  // raw, as a serial line
        // 0A and 0D pass unchanged: no line discipline between client and device.
        link.Send("0A 0D 1D 49 24 1D 67 32 00");
        // These two bytes complete the counter read begun in the write above: 3E is counter 62,
        // whose value 212 closes the expected reply.
        link.Send("3E 00");
        const std::string expected = "3D 24 '-7' 00 5F '212' 00";
        EXPECT_EQ(link.Expecting(expected), Reply(expected));
    }
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimExecutable, DropsTheConnectionAfterItsCommands) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--drop", "2", "--answer", "0"});
    ASSERT_GT(sim.Port(), 0);
    RawLink link = RawLink::Tcp(sim.Port());
    // Three commands go out in one write but --drop is 2, so the firmware query 1D 49 41 must stay
    // unanswered even though it has already been received.
    link.Send("1D 49 01 1D 49 74 1D 49 41");
    EXPECT_EQ(link.Receive(100), Reply("20 5F '42' 00"));  // then the link goes down
    EXPECT_TRUE(link.closed());
    RawLink next = RawLink::Tcp(sim.Port());  // a new connection is a new session
    next.Send("1D 49 01");
    EXPECT_EQ(next.Expecting("20"), Reply("20"));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimExecutable, KeepsItsCountersInTheStateFileAcrossRuns) {
    const std::string state = testing::TempDir() + "sim_state_test.json";
    // A state file left by an earlier run would change the counters the simulator starts with.
    std::remove(state.c_str());
    {
        SimProcess sim({"--listen", "127.0.0.1:0", "--state", state, "-v"});
        ASSERT_GT(sim.Port(), 0);
        RawLink link = RawLink::Tcp(sim.Port());
        link.Send("1D 67 30 00 32 00 1D 67 32 00 32 00");  // reset the cuts
        EXPECT_EQ(link.Expecting("5F '0' 00"), Reply("5F '0' 00"));
        EXPECT_EQ(sim.Stop(), 0);
        // 32 is hexadecimal for 50, the number the log shows. The log is read after Stop(), when
        // the simulator has finished writing it.
        EXPECT_NE(sim.Stderr().find("command 1D 67 30 00 32 00 (counter reset 50) -> no answer"),
                  std::string::npos)
            << sim.Stderr();
    }
    std::ifstream file(state);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\"auto_cut\""), std::string::npos) << text.str();
    EXPECT_FALSE(std::ifstream(state + ".tmp").good()) << "the temporary file was left behind";
    SimProcess again({"--listen", "127.0.0.1:0", "--state", state});
    ASSERT_GT(again.Port(), 0);
    RawLink link = RawLink::Tcp(again.Port());
    // The first read is the current value, reset in the run before. B2 is 32 with 80 added and
    // asks for the cumulative value, which the reset must not have touched.
    link.Send("1D 67 32 00 32 00 1D 67 32 00 B2 00");
    EXPECT_EQ(link.Expecting("5F '0' 00 5F '24557' 00"), Reply("5F '0' 00 5F '24557' 00"));
    EXPECT_EQ(again.Stop(), 0);
    std::remove(state.c_str());
}

TEST(SimExecutable, EitherStopSignalEndsItCleanlyWithClientsStillConnected) {
    const std::string state = testing::TempDir() + "sim_signal_test.json";
    for (const int signal : {SIGINT, SIGTERM}) {
        // Each signal starts without a state file, so the zero found at the end of the round
        // cannot come from the round before.
        std::remove(state.c_str());
        // Two start lines are awaited because both a port and a pseudo-terminal were asked for;
        // the port is announced first.
        SimProcess sim({"--listen", "127.0.0.1:0", "--pty", "--state", state, "-v"}, 2);
        ASSERT_EQ(sim.lines().size(), 2u);
        EXPECT_TRUE(
            std::regex_match(sim.lines()[0], std::regex("listening on 127\\.0\\.0\\.1:[0-9]+")))
            << sim.lines()[0];
        EXPECT_TRUE(std::regex_match(sim.lines()[1], std::regex("pty /dev/pts/[0-9]+")))
            << sim.lines()[1];
        // Both links live until the end of the round, so they are still connected when the signal
        // is sent.
        RawLink tcp = RawLink::Tcp(sim.Port());
        RawLink pty(open(sim.PtyPath().c_str(), O_RDWR | O_NOCTTY));
        ASSERT_GE(pty.fd(), 0);
        tcp.Send("1D 67 30 00 46 00 1D 67 32 00 46 00");  // reset the active time, read it
        EXPECT_EQ(tcp.Expecting("5F '0' 00"), Reply("5F '0' 00"));

        EXPECT_EQ(sim.Stop(signal), 0) << strsignal(signal);
        EXPECT_NE(
            sim.Stderr().find("command 1D 67 32 00 46 00 (counter read 70) -> reply 5F 30 00"),
            std::string::npos)
            << sim.Stderr();
        EXPECT_NE(sim.Stderr().find("[sim] stopped"), std::string::npos) << sim.Stderr();
        std::ifstream file(state);
        std::stringstream text;
        text << file.rdbuf();
        // [^}]* keeps the match inside this counter's own object, and the \s after the 0 makes
        // sure the whole value is 0.
        EXPECT_TRUE(std::regex_search(
            text.str(), std::regex(R"("product_active_time": \{[^}]*"current": 0\s)")))
            << strsignal(signal) << ": " << text.str();
    }
    std::remove(state.c_str());
}

// The decimal values of the counter replies in `hex` ("5F '123' 00 5F ..."), in order.
std::vector<uint64_t> CounterValues(const std::string& hex) {
    // Rebuilds each number digit by digit: 5F starts at 0, '1' '2' '3' give 1, 12 and 123, and 00
    // stores the result. The input must hold counter replies and nothing else, since every other
    // byte is taken as a digit.
    std::vector<uint64_t> values;
    const simtest::Bytes bytes = Hex(hex);
    uint64_t value = 0;
    for (uint8_t b : bytes) {
        if (b == 0x5F) {
            value = 0;
        } else if (b == 0x00) {
            values.push_back(value);
        } else {
            value = value * 10 + (b - '0');
        }
    }
    return values;
}

TEST(SimExecutable, WearGrowsTheCountersOfPrintingTogether) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--answer", "0", "--wear", "2000"});
    ASSERT_GT(sim.Port(), 0);
    RawLink link = RawLink::Tcp(sim.Port());
    // Line feeds, their cumulative value, head energization: read at one moment.
    const auto read = [&] {
        // The three commands go out in one write. 14 is counter 20, 94 the same counter's
        // cumulative value, and 15 is counter 21.
        link.Send("1D 67 32 00 14 00 1D 67 32 00 94 00 1D 67 32 00 15 00");
        std::vector<uint64_t> values = CounterValues(link.Receive(0, 3));
        // If replies are missing, the vector is filled up with zeros, so the indexes 0 to 2 below
        // exist and the test fails by its checks.
        values.resize(3);
        return values;
    };
    const std::vector<uint64_t> before = read();
    std::vector<uint64_t> after = before;
    // Reads again until the line count moves, at most 100 times, so the test does not depend on
    // how long the simulator takes to print a first line.
    for (int i = 0; i < 100 && after[0] == before[0]; ++i) after = read();
    ASSERT_GT(after[0], before[0]) << "no lines printed";
    const uint64_t lines = after[0] - before[0];
    EXPECT_EQ(after[1] - before[1], lines);
    // Each line adds 24 to the head counter, so 10 new lines must show as 240. This holds only if
    // the counters grow together and not each on its own schedule.
    EXPECT_EQ(after[2] - before[2], 24 * lines);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimExecutable, RefusesBadArgumentsWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--profile", "receipt99", "--listen", "127.0.0.1:0"}, "no built-in profile 'receipt99'"},
        {{"--profile", "receipt80"}, "give --listen HOST:PORT, --pty or both"},
        {{"--listen", "127.0.0.1"}, "give HOST:PORT"},
        {{"--listen", "printer.local:9100"}, "is not a numeric IPv4 or IPv6 address"},
        {{"--listen", "127.0.0.1:99999"}, "port '99999' is not a number from 0 to 65535"},
        {{"--listen", "127.0.0.1:0", "--answer", "soon"}, "--answer: 'soon' is not milliseconds"},
        {{"--listen", "127.0.0.1:0", "--split-gap", "x"}, "--split-gap: 'x' is not milliseconds"},
        {{"--listne", "127.0.0.1:0"}, "prninfo-sim: The following arguments were not expected"},
        {{"--listen", "127.0.0.1:0", "--wear", "-1"}, "prninfo-sim: --wear: Value -1 not in range"},
        {{"--listen"}, "prninfo-sim: --listen: 1 required"},
        {{"--listen", "127.0.0.1:0", "--silent", "info:XYZ"}, "silent: 'info:XYZ'"},
        {{"--profile", "/dev/zero", "--listen", "127.0.0.1:0"},
         "/dev/zero: not a regular file but a device"},
    };
    for (const Case& c : cases) {
        std::string errors;
        // Exit code 2 marks a refused start. RunSim gathers the error text, which is then searched
        // for the part that names the problem.
        EXPECT_EQ(simtest::RunSim(c.args, &errors), 2) << c.message;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

// A file that cannot be opened gives an empty string, so a missing file fails the caller's
// comparison or search instead of stopping the test.
std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces earlier content. The stream closes when the function returns, so the text is on disk
// before a simulator is started on it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
}

TEST(SimExecutable, RefusesAStateFileThatIsNotOneAndLeavesItAsItWas) {
    struct Case {
        const char* content;
        const char* message;
    };
    // The state file follows the rules for a profile's counters and adds its own: it must name the
    // profile, and that profile must be the one running and must have each counter listed.
    const Case cases[] = {
        {"", "not a state file"},
        {R"({"profile": "receipt80", "counters": []})", "counters: must be an object"},
        {R"({"profile": "receipt80", "counters": {"line_feed": {"current": 1}}})",
         "counters.line_feed.cumulative: missing"},
        {R"({"profile": "receipt80", "counters": {"line_feed": {"current": -5, "cumulative": 9}}})",
         "counters.line_feed.current: must be a whole number from 0 to 4294967295"},
        {R"({"profile": "receipt80", "counters": {"line_feed": {"current": 1e20, "cumulative": 9}}})",
         "counters.line_feed.current: must be a whole number from 0 to 4294967295"},
        {R"({"profile": "receipt80",
             "counters": {"line_feed": {"current": 5, "cumulative": 4294967296}}})",
         "counters.line_feed.cumulative: must be a whole number from 0 to 4294967295"},
        // Checked as a profile is: a reset never raises the current value above the cumulative.
        {R"({"profile": "receipt80", "counters": {"line_feed": {"current": 10, "cumulative": 9}}})",
         "counters.line_feed.cumulative: below the current value, which a reset never raises"},
        {R"({"profile": "receipt80", "counters": {"read_micr": {"current": 1, "cumulative": 9}}})",
         "counters.read_micr: not a counter of receipt80 (its counters: auto_cut, "
         "head_energization, line_feed, machine_line_feed, product_active_time)"},
        {R"({"profile": "receipt80",
             "counters": {"line_feed": {"current": 1, "cumulative": 9, "extra": 0}}})",
         "counters.line_feed.extra: unknown field"},
        {R"({"profile": "receipt80", "counters": {}, "version": 2})", "version: unknown field"},
        {R"({"counters": {"line_feed": {"current": 1, "cumulative": 9}}})", "profile: missing"},
        {R"({"profile": "slip-micr", "counters": {"line_feed": {"current": 1, "cumulative": 9}}})",
         "holds the counters of profile 'slip-micr', not of 'receipt80'"},
    };
    const std::string state = testing::TempDir() + "sim_bad_state_test.json";
    for (const Case& c : cases) {
        WriteFile(state, c.content);
        std::string errors;
        EXPECT_EQ(simtest::RunSim({"--listen", "127.0.0.1:0", "--state", state}, &errors), 2)
            << c.content;
        EXPECT_NE(errors.find("--state " + state + ": "), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // The refusal must not rewrite or empty the file, even when it holds nothing that can be
        // used.
        EXPECT_EQ(FileText(state), c.content);
    }
    std::remove(state.c_str());
    std::string errors;
    // A directory exists and can be opened, so it needs a check of its own and a message saying
    // what was found there.
    EXPECT_EQ(simtest::RunSim({"--listen", "127.0.0.1:0", "--state", testing::TempDir()}, &errors),
              2);
    EXPECT_NE(errors.find("not a regular file but a directory"), std::string::npos) << errors;
}

TEST(SimExecutable, AnotherProfilesCountersAreRefusedNotDropped) {
    const std::string state = testing::TempDir() + "sim_other_profile_test.json";
    std::remove(state.c_str());
    {
        // No command is sent, yet the state file must hold the counters afterwards: starting and
        // stopping is enough to write it.
        SimProcess slip({"--profile", "slip-micr", "--listen", "127.0.0.1:0", "--state", state});
        ASSERT_GT(slip.Port(), 0);
        EXPECT_EQ(slip.Stop(), 0);
    }
    const std::string kept = FileText(state);
    ASSERT_NE(kept.find("\"read_micr\""), std::string::npos) << kept;
    std::string errors;
    EXPECT_EQ(simtest::RunSim(
                  {"--profile", "receipt80", "--listen", "127.0.0.1:0", "--state", state}, &errors),
              2);
    EXPECT_NE(errors.find("holds the counters of profile 'slip-micr', not of 'receipt80'"),
              std::string::npos)
        << errors;
    // Had the receipt80 run started from this file and saved its own counters over it, the
    // slip-micr values would be lost.
    EXPECT_EQ(FileText(state), kept);  // the MICR counts are still there
    std::remove(state.c_str());
}

// A path the test makes its own, removed with what it holds at the end.
struct ScratchDirectory {
    ScratchDirectory() {
        // mkdtemp replaces the XXXXXX inside the string itself, so it needs a writable buffer and
        // the name is read back from pattern afterwards. If it fails, path stays empty.
        std::string pattern = testing::TempDir() + "sim_state_XXXXXX";
        path = mkdtemp(pattern.data()) != nullptr ? pattern : "";
        EXPECT_FALSE(path.empty());
    }
    // The tests declare the directory before the simulator, so it is destroyed after it and no
    // running process still writes there. The check for an empty path skips the command when no
    // directory was made.
    ~ScratchDirectory() {
        const std::string command = "rm -rf '" + path + "'";
        if (!path.empty()) {
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

TEST(SimExecutable, TheStateFileIsNeverALinkAFifoOrADevice) {
    ScratchDirectory dir;
    const std::string precious = dir / "precious.txt";
    WriteFile(precious, "not the simulator's\n");

    // A link as the state file: refused, and its target left alone.
    const std::string link = dir / "state.json";
    ASSERT_EQ(symlink(precious.c_str(), link.c_str()), 0);
    std::string errors;
    EXPECT_EQ(simtest::RunSim({"--listen", "127.0.0.1:0", "--state", link}, &errors), 2);
    EXPECT_NE(errors.find(link + ": a symbolic link: give the file itself"), std::string::npos)
        << errors;
    // The refusal alone is not enough: the file behind the link must also keep its content.
    EXPECT_EQ(FileText(precious), "not the simulator's\n");

    // A FIFO would block the open until someone writes to it; a device never ends.
    const std::string fifo = dir / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = Clock::now();
    EXPECT_EQ(simtest::RunSim({"--listen", "127.0.0.1:0", "--state", fifo}, &errors), 2);
    // An open that waits for a writer would not return by itself, so the time limit is what tells
    // a refusal from a wait that was cut short.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << "it waited on the FIFO";
    EXPECT_NE(errors.find(fifo + ": not a regular file but a FIFO"), std::string::npos) << errors;
    EXPECT_EQ(simtest::RunSim({"--listen", "127.0.0.1:0", "--state", "/dev/null"}, &errors), 2);
    EXPECT_NE(errors.find("/dev/null: not a regular file but a device"), std::string::npos)
        << errors;

    // A directory it cannot write in: refused at the start, not at the first change.
    EXPECT_EQ(simtest::RunSim({"--listen", "127.0.0.1:0", "--state", "/proc/prninfo-state.json"},
                              &errors),
              2);
    // /proc accepts no new files, not even from root, so this case works whichever user runs the
    // test.
    EXPECT_NE(errors.find("no temporary file can be made beside it in /proc"), std::string::npos)
        << errors;
}

TEST(SimExecutable, ATemporaryNamePlacedBeforehandIsNeverWrittenThrough) {
    ScratchDirectory dir;
    const std::string precious = dir / "precious.txt";
    WriteFile(precious, "not the simulator's\n");
    const std::string state = dir / "state.json";
    // The names a writer that trusts its directory would take.
    for (const std::string& name : {state + ".tmp", state + ".tmp.1", state + "~"})
        ASSERT_EQ(symlink(precious.c_str(), name.c_str()), 0) << name;
    {
        SimProcess sim({"--listen", "127.0.0.1:0", "--state", state});
        ASSERT_GT(sim.Port(), 0);
        RawLink link = RawLink::Tcp(sim.Port());
        // Without a change there might be no further save to observe. The read after the reset
        // confirms that the reset was carried out before the simulator is stopped.
        link.Send("1D 67 30 00 32 00 1D 67 32 00 32 00");  // a change to save
        EXPECT_EQ(link.Expecting("5F '0' 00"), Reply("5F '0' 00"));
        EXPECT_EQ(sim.Stop(), 0);
    }
    EXPECT_EQ(FileText(precious), "not the simulator's\n");
    // lstat looks at the name itself and does not follow a link, so S_ISREG shows that state.json
    // is a real file and not a link to one.
    struct stat status {};
    ASSERT_EQ(lstat(state.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(FileText(state).find("\"auto_cut\""), std::string::npos);
    // Nothing of its own left beside it: the three links and the two files.
    int entries = 0;
    for (DIR* d = opendir(dir.path.c_str()); d != nullptr;) {
        const dirent* entry = readdir(d);
        if (entry == nullptr) {
            closedir(d);
            break;
        }
        // Leaves out the directory's own . and .. entries.
        if (entry->d_name[0] != '.') ++entries;
    }
    // Three links, precious.txt and state.json make five; a sixth entry would be a temporary file
    // left behind.
    EXPECT_EQ(entries, 5);
}

TEST(SimExecutable, AStateFileItWroteIsTakenBackWithACounterAtTheTop) {
    ScratchDirectory dir;
    const std::string state = dir / "state.json";
    // The cumulative value starts 5 below the 32-bit limit of 4294967295, and the current value
    // starts at 5. After 5 lines the current value is 10 and the cumulative is at the limit, so a
    // current value above 10 means the limit has been passed.
    WriteFile(state, R"({"profile": "receipt80",
                        "counters": {"line_feed": {"current": 5, "cumulative": 4294967290}}})");
    // Group 1 is the cumulative and group 2 the current value, because the simulator writes them
    // in that order, unlike the text put in above.
    const std::regex lineFeed(R"("line_feed": \{\s*"cumulative": (\d+),\s*"current": (\d+))");
    std::smatch match;
    {
        SimProcess sim({"--listen", "127.0.0.1:0", "--state", state, "--wear", "100"});
        ASSERT_GT(sim.Port(), 0);
        // Printing takes the cumulative count past its 32 bits within a second or two.
        uint64_t current = 5;
        for (int i = 0; i < 40 && current <= 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string text = FileText(state);
            // If the file does not match at this moment, the last value is kept and the next round
            // tries again.
            if (std::regex_search(text, match, lineFeed)) current = std::stoull(match[2]);
        }
        EXPECT_GT(current, 10u) << FileText(state);
        EXPECT_EQ(sim.Stop(), 0);
    }
    const std::string text = FileText(state);
    ASSERT_TRUE(std::regex_search(text, match, lineFeed)) << text;
    // A cumulative value that wrapped round to a small number would be below the current one, and
    // the simulator refuses such a file at its next start. The second run below confirms that it
    // is accepted.
    EXPECT_GE(std::stoull(match[1]), std::stoull(match[2])) << text;
    SimProcess again({"--listen", "127.0.0.1:0", "--state", state});
    EXPECT_GT(again.Port(), 0) << again.Stderr();
    EXPECT_EQ(again.Stop(), 0) << again.Stderr();
}

TEST(SimExecutable, WearIsSavedWithinASecondWithoutAnyReadAndSurvivesAKill) {
    ScratchDirectory dir;
    const std::string state = dir / "state.json";
    SimProcess sim({"--listen", "127.0.0.1:0", "--state", state, "--wear", "1000"});
    ASSERT_GT(sim.Port(), 0);
    const std::regex lineFeed(R"("line_feed": \{\s*"cumulative": (\d+),\s*"current": (\d+))");
    uint64_t saved = 0;
    // Nobody reads the device; the file alone must show the printing, within a second or two.
    for (int i = 0; i < 40 && saved <= 15320; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::smatch match;
        const std::string text = FileText(state);
        if (std::regex_search(text, match, lineFeed)) saved = std::stoull(match[2]);
    }
    EXPECT_GT(saved, 15320u) << FileText(state);
    // SIGKILL cannot be caught, so there is no last save on the way out and the file holds just
    // what was saved while running. The expected code adds the signal number 9 to 128, which gives
    // 137.
    EXPECT_EQ(sim.Stop(SIGKILL), 128 + SIGKILL);
    std::smatch match;
    const std::string text = FileText(state);
    ASSERT_TRUE(std::regex_search(text, match, lineFeed)) << text;
    // The file must still be complete after the kill, and its count may have grown since the last
    // look but must not have gone back.
    EXPECT_GE(std::stoull(match[2]), saved);
}

}  // namespace

namespace {

TEST(SimExecutable, HelpAnswersHowToStartItAndListsTheProfiles) {
    simtest::SimProcess help({"--help"}, 60);
    std::string text;
    for (const std::string& line : help.lines()) text += line + "\n";
    // Both --help and --list-profiles must end by themselves with code 0, without a stop signal.
    EXPECT_EQ(help.Wait(), 0);
    for (const char* part :
         {"--listen HOST:PORT", "--pty", "--profile NAME|FILE", "--state FILE", "--wear RATE",
          "--answer MS", "--silent LIST", "--drop N", "listening on 127.0.0.1:PORT", "Examples:"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    simtest::SimProcess list({"--list-profiles"}, 4);
    // The names must come in the same order as BuiltinProfileNames returns them, one on each line.
    EXPECT_EQ(list.lines(),
              (std::vector<std::string>{"receipt80", "receipt58", "slip-micr", "check-scanner"}));
    EXPECT_EQ(list.Wait(), 0);
}

}  // namespace
