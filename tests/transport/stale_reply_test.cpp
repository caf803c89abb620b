// SPDX-License-Identifier: Apache-2.0
// A reply is never handed to a later command, over TCP and over a serial line (a pseudo-terminal
// here), through the real library: a device that answers later than the library waits, one whose
// reply comes in pieces further apart than the gap, one that is slow from the start.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "open_port.h"
#include "prninfo.h"
#include "tcp_peer.h"
#if !defined(_WIN32)
#include "pty_pair.h"
#endif

using namespace std::chrono_literals;
using namespace prninfo::transport;

namespace {

const std::vector<uint8_t> kFirmwareCommand = {0x1D, 0x49, 0x41};
const std::vector<uint8_t> kNumberCommand = {0x1D, 0x49, 0x74};
const std::vector<uint8_t> kDeviceIdCommand = {0x1D, 0x49, 0x01};

// The device's end of the link, played by the test.
class DeviceEnd {
public:
    virtual ~DeviceEnd() = default;
    virtual std::vector<uint8_t> Receive(size_t count) = 0;
    virtual void Send(const std::vector<uint8_t>& bytes) = 0;

    // The reply in pieces, each after its pause.
    void SendPieces(
        const std::vector<std::pair<std::chrono::milliseconds, std::vector<uint8_t>>>& pieces) {
        for (const auto& [pause, bytes] : pieces) {
            std::this_thread::sleep_for(pause);
            Send(bytes);
        }
    }
};

using Script = std::function<void(DeviceEnd&)>;

class TcpEnd final : public DeviceEnd {
public:
    explicit TcpEnd(Connection connection) : m_connection(connection) {}
    std::vector<uint8_t> Receive(size_t count) override {
        return TcpPeer::ReadBytes(m_connection, count, 5000);
    }
    void Send(const std::vector<uint8_t>& bytes) override {
        TcpPeer::WriteBytes(m_connection, bytes);
    }

private:
    Connection m_connection;
};

// One link with a device at its other end that follows the script on a thread of its own.
class ScriptedLink {
public:
    virtual ~ScriptedLink() = default;
    virtual std::string Uri(const std::string& options) const = 0;
};

class TcpLink final : public ScriptedLink {
public:
    explicit TcpLink(Script script)
        : m_peer([script](Connection connection) {
              TcpEnd end(connection);
              script(end);
          }) {}
    std::string Uri(const std::string& options) const override { return m_peer.Uri(options); }

private:
    TcpPeer m_peer;
};

#if !defined(_WIN32)
class PtyEnd final : public DeviceEnd {
public:
    explicit PtyEnd(PtyPair& pty) : m_pty(pty) {}
    std::vector<uint8_t> Receive(size_t count) override { return m_pty.Receive(count, 5000); }
    void Send(const std::vector<uint8_t>& bytes) override { m_pty.Send(bytes); }

private:
    PtyPair& m_pty;
};

class SerialLink final : public ScriptedLink {
public:
    explicit SerialLink(Script script) {
        m_thread = std::thread([this, script] {
            PtyEnd end(m_pty);
            script(end);
        });
    }
    ~SerialLink() override { m_thread.join(); }
    std::string Uri(const std::string& options) const override {
        return "serial:" + m_pty.Path() + (options.empty() ? "" : "?" + options);
    }

private:
    PtyPair m_pty;
    std::thread m_thread;
};
#endif

using LinkMaker = std::function<std::unique_ptr<ScriptedLink>(Script)>;

std::vector<std::pair<const char*, LinkMaker>> Links() {
    std::vector<std::pair<const char*, LinkMaker>> links = {
        {"tcp", [](Script script) { return std::make_unique<TcpLink>(std::move(script)); }}};
#if !defined(_WIN32)
    links.push_back(
        {"serial", [](Script script) { return std::make_unique<SerialLink>(std::move(script)); }});
#endif
    return links;
}

// 5F, the bytes, 00: the frame of texts, numbers and counters alike.
std::vector<uint8_t> Underscored(const std::string& text) {
    return CounterReply(text);
}

// The number step of the information record reads twice, 100 ms apart, and hides a failure
// behind the number 0: the shortest wait of the library, after which a reply is late.
int32_t ReadNumber(PrnInfoHandle handle, int32_t* number) {
    PrinterInformationRecord record = {};
    record.nRequestFlags = PIF_NUMERIC_INFO;
    int32_t code = GetPrinterInformation(handle, &record, 0);
    *number = record.nNumericInfo;
    return code;
}

// The firmware text, then the information record's number, each read as the device sent it.
void ExpectFirmwareThenNumber(PrnInfoHandle handle, const char* expectedFirmware,
                              int32_t expectedNumber, const char* why) {
    char firmware[64] = {};
    EXPECT_EQ(GetFirmVer(handle, firmware, sizeof firmware), RC_SUCCESS);
    EXPECT_STREQ(firmware, expectedFirmware);
    int32_t number = -1;
    EXPECT_EQ(ReadNumber(handle, &number), RC_SUCCESS);
    EXPECT_EQ(number, expectedNumber) << why;
}

struct Session {
    std::unique_ptr<Port> port;
    PrnInfoHandle handle = nullptr;
    explicit Session(const std::string& uri) {
        OpenResult opened = OpenPort(uri);
        EXPECT_EQ(opened.Error(), "");
        if (!opened.Ok()) return;
        port = std::move(opened.Value());
        handle = Initialize(port.get());
    }
    ~Session() { Finalize(&handle); }
};

using Pieces = std::vector<std::pair<std::chrono::milliseconds, std::vector<uint8_t>>>;

struct LateCase {
    const char* what;
    Pieces numberReply;  // after the number command
};

TEST(StaleReplies, AReplyThatComesAfterTheLibraryGaveUpIsNotTheNextCommands) {
    const LateCase cases[] = {
        {"whole", {{450ms, Underscored("42")}}},
        {"in pieces", {{450ms, {0x5F, 0x34}}, {40ms, {0x32, 0x00}}}},
    };
    for (const auto& [linkName, makeLink] : Links()) {
        for (const LateCase& late : cases) {
            SCOPED_TRACE(std::string(linkName) + ", " + late.what);
            std::unique_ptr<ScriptedLink> link = makeLink([&late](DeviceEnd& device) {
                if (device.Receive(3) != kNumberCommand) return;
                device.SendPieces(late.numberReply);
                if (device.Receive(6) != kLineFeedCommand) return;
                device.Send(CounterReply("7"));
            });
            Session session(link->Uri(""));
            ASSERT_NE(session.handle, nullptr);
            int32_t number = -1;
            EXPECT_EQ(ReadNumber(session.handle, &number), RC_SUCCESS);
            EXPECT_EQ(number, 0) << "the library waited longer than the device took";
            uint32_t lineFeeds = 0;
            EXPECT_EQ(GetLineFeedCounter(session.handle, &lineFeeds), RC_SUCCESS);
            EXPECT_EQ(lineFeeds, 7u) << "the late reply was handed to the next command";
        }
    }
}

TEST(StaleReplies, ASlowDevicesReplyLandsInItsOwnExchange) {
    for (const auto& [linkName, makeLink] : Links()) {
        SCOPED_TRACE(linkName);
        std::unique_ptr<ScriptedLink> link = makeLink([](DeviceEnd& device) {
            if (device.Receive(3) != kFirmwareCommand) return;
            device.SendPieces({{250ms, Underscored("R80 Ver 2.04")}});
            if (device.Receive(3) != kNumberCommand) return;
            device.SendPieces({{250ms, Underscored("42")}});
        });
        Session session(link->Uri(""));
        ASSERT_NE(session.handle, nullptr);
        // The library alone gives up after 100 ms and one pause; the port waits as long as this
        // device's answers take.
        ExpectFirmwareThenNumber(session.handle, "R80 Ver 2.04", 42, "");
    }
}

struct CutCase {
    const char* what;
    std::function<void(DeviceEnd&)> next;           // the device's side of the next command
    std::function<std::string(PrnInfoHandle)> ask;  // the next command, "code value"
    std::string expected;
};

// The quiet gap is 20 ms; the pieces of each reply come 250 ms apart, more than a loaded machine
// holds a thread back.
TEST(StaleReplies, TheRestOfACutReplyIsDroppedAndTheNextRepliesComeWhole) {
    const CutCase cases[] = {
        {"the device ID, whose first byte is the answer",
         [](DeviceEnd& device) {
             if (device.Receive(3) == kDeviceIdCommand) device.Send({0x20});
         },
         [](PrnInfoHandle handle) {
             int32_t id = 0;
             int32_t code = GetDeviceID(handle, &id);
             return std::to_string(code) + " " + std::to_string(id);
         },
         "1 32"},
        {"a counter cut the same way, gathered across the pause now",
         [](DeviceEnd& device) {
             if (device.Receive(6) != kLineFeedCommand) return;
             device.SendPieces({{0ms, {0x5F, 0x35, 0x36}}, {250ms, {0x37, 0x38, 0x00}}});
         },
         [](PrnInfoHandle handle) {
             uint32_t value = 0;
             int32_t code = GetLineFeedCounter(handle, &value);
             return std::to_string(code) + " " + std::to_string(value);
         },
         "1 5678"},
    };
    for (const auto& [linkName, makeLink] : Links()) {
        for (const CutCase& cut : cases) {
            SCOPED_TRACE(std::string(linkName) + ", " + cut.what);
            std::unique_ptr<ScriptedLink> link = makeLink([&cut](DeviceEnd& device) {
                if (device.Receive(6) != kLineFeedCommand) return;
                device.SendPieces({{0ms, {0x5F, 0x31, 0x32}}, {250ms, {0x33, 0x34, 0x00}}});
                cut.next(device);
            });
            Session session(link->Uri("gap=20"));
            ASSERT_NE(session.handle, nullptr);
            uint32_t lineFeeds = 0;
            EXPECT_EQ(GetLineFeedCounter(session.handle, &lineFeeds), RC_ERR_RESPONSE)
                << "the first piece alone is no counter reply";
            EXPECT_EQ(cut.ask(session.handle), cut.expected);
        }
    }
}

// A device that sends a reply twice: the copy comes after the next command went out, while that
// command's reply is due, and would be its answer. Two commands with the same answer are not
// copies: the second answer is handed over all the same.
TEST(StaleReplies, ACopyOfAReplyIsNotTheNextCommandsAnswerButASecondSameAnswerIs) {
    for (const auto& [linkName, makeLink] : Links()) {
        SCOPED_TRACE(linkName);
        std::unique_ptr<ScriptedLink> link = makeLink([](DeviceEnd& device) {
            if (device.Receive(3) != kFirmwareCommand) return;
            device.SendPieces({{0ms, Underscored("R80")}, {5ms, Underscored("R80")}});
            if (device.Receive(3) != kNumberCommand) return;
            device.Send(Underscored("42"));
            if (device.Receive(6) != kLineFeedCommand) return;
            device.Send(CounterReply("42"));
            if (device.Receive(6) != kLineFeedCommand) return;
            device.Send(CounterReply("9"));
        });
        Session session(link->Uri(""));
        ASSERT_NE(session.handle, nullptr);
        ExpectFirmwareThenNumber(session.handle, "R80", 42, "the copy was taken for the answer");
        for (uint32_t expected : {42u, 9u}) {
            uint32_t lineFeeds = 0;
            EXPECT_EQ(GetLineFeedCounter(session.handle, &lineFeeds), RC_SUCCESS);
            EXPECT_EQ(lineFeeds, expected);
        }
    }
}

}  // namespace
