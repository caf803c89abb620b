// SPDX-License-Identifier: Apache-2.0
// usblp: is descriptor I/O on the printer-class device; a pseudo-terminal stands in for it here.
// The 1284 ID comes from the device's own request, which a stand-in cannot answer: its parsing
// is checked on the answers themselves.
#include <gtest/gtest.h>

#include <thread>

#include "descriptor_count.h"
#include "device_id.h"
#include "open_port.h"
#include "prninfo.h"
#include "pty_pair.h"
#include "tcp_peer.h"

using namespace prninfo::transport;

namespace {

// The printer class device answers a read with 0 bytes when the printer sent an empty packet: no
// data yet, not the end of the link. A stand-in with VMIN 0 reads the same.
struct StandIn {
    const char* what;
    cc_t minimum;
};

TEST(UsblpPort, ExchangesAndTheNameOptionOverAStandIn) {
    const StandIn standIns[] = {
        {"nothing there reads EAGAIN", 1},
        {"nothing there reads 0 bytes", 0},
    };
    for (const StandIn& standIn : standIns) {
        SCOPED_TRACE(standIn.what);
        const int before = OpenDescriptors();
        {
            PtyPair pty;
            pty.MakeRaw(standIn.minimum);
            std::thread device([&pty] {
                if (pty.Receive(6) == kLineFeedCommand) pty.Send(CounterReply("77"));
            });
            OpenResult opened = OpenPort("usblp:" + pty.Path() + "?name=Kitchen%201");
            ASSERT_EQ(opened.Error(), "");
            EXPECT_EQ(opened.Value()->Transport(), "usblp");
            PrnInfoHandle handle = Initialize(opened.Value().get());
            uint32_t value = 0;
            EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_SUCCESS);
            EXPECT_EQ(value, 77u);
            char name[300] = {};
            EXPECT_EQ(GetPrinterName(handle, name, sizeof name), RC_SUCCESS);
            EXPECT_STREQ(name, "Kitchen 1");
            Finalize(&handle);
            device.join();
            EXPECT_EQ(opened.Value()->CheckStatus(), 0u);

            opened.Value().reset();
            OpenResult nameless = OpenPort("usblp:" + pty.Path());
            ASSERT_EQ(nameless.Error(), "");
            handle = Initialize(nameless.Value().get());
            EXPECT_EQ(GetPrinterName(handle, name, sizeof name), RC_ERR_UNKNOWN)
                << "a device without an ID offers no name";
            pty.CloseDevice();
            EXPECT_EQ(GetLineFeedCounter(handle, &value), RC_ERR_PORT_OFFLINE)
                << "a device that went away";
            Finalize(&handle);
        }
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

TEST(DeviceId, TheModelIsTakenFromTheAnswer) {
    auto answer = [](const std::string& text, size_t claimed) {
        std::string bytes = {static_cast<char>(claimed >> 8), static_cast<char>(claimed & 0xFF)};
        return bytes + text;
    };
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {answer("MFG:Maker;MDL:TM-80 II;CMD:ESC;", 33), "TM-80 II"},
        {answer("MANUFACTURER:Maker;MODEL: Slip 9 ;", 36), "Slip 9"},
        {answer("mfg:x;mdl:lower;", 18), "lower"},
        {answer("MFG:Maker;CMD:ESC;", 20), std::nullopt},
        {answer("MDL:;", 7), std::nullopt},
        {answer("MFG:M;MDL:Cut", 8), std::nullopt},  // length ends before MDL
        {answer("MFG:M;MDL:Long", 4000), "Long"},    // length past the bytes
        {answer("MDL:A\0B;", 10), "A"},              // text ends at a NUL
        {std::string("\x00", 1), std::nullopt},
    };
    for (const auto& [bytes, model] : cases) {
        std::string text =
            DeviceIdText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(ModelOfDeviceId(text), model) << text;
    }
}

}  // namespace
