// SPDX-License-Identifier: Apache-2.0
// Win32 and Winsock error codes as link events; usblp: refused on Windows.
#include <gtest/gtest.h>
// Brings windows.h after itself; windows.h first would bring the old winsock.h.
#include <winsock2.h>

#include "open_port.h"
#include "system_error.h"

using namespace prninfo::transport;

namespace {

// Checks on Windows that system error codes, Winsock and plain Win32 alike, map to the expected
// link event, and that OpenPort turns down two device URIs with an error text instead of a port.
// Several codes share one event, and a failed mapping prints the text of its code.
TEST(SystemErrors, BecomeLinkEvents) {
    const std::pair<int, LinkEvent> cases[] = {
        {WSAECONNRESET, LinkEvent::kReset},
        {WSAECONNREFUSED, LinkEvent::kRefused},
        {WSAETIMEDOUT, LinkEvent::kUnreachable},
        {ERROR_BROKEN_PIPE, LinkEvent::kReset},
        {ERROR_FILE_NOT_FOUND, LinkEvent::kDeviceGone},
        {ERROR_DEVICE_NOT_CONNECTED, LinkEvent::kDeviceGone},
        {ERROR_BAD_COMMAND, LinkEvent::kDeviceGone},
        {ERROR_ACCESS_DENIED, LinkEvent::kDenied},
        {WSAENOBUFS, LinkEvent::kNoMemory},
        {ERROR_CRC, LinkEvent::kIoError},
    };
    for (const auto& [code, event] : cases) {
        EXPECT_EQ(EventOfSystemError(code), event) << SystemErrorText(code);
    }
}

TEST(DeviceRefusals, UsblpAndMissingComPorts) {
    OpenResult usblp = OpenPort("usblp:/dev/usb/lp0");
    EXPECT_FALSE(usblp.Ok());
    // Only a fragment has to match here, while the missing COM port below must give its whole
    // message, URI first.
    EXPECT_NE(usblp.Error().find("usblp: is the Linux USB printer device"), std::string::npos);
    OpenResult missing = OpenPort("serial:COM199");
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Error(), "serial:COM199: cannot open COM199: no such port");
}

}  // namespace
