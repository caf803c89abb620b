// SPDX-License-Identifier: Apache-2.0
// Devices that cannot be opened, each refused with its reason and nothing left open; the
// system's error codes as link events.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "descriptor_count.h"
#include "open_port.h"
#include "system_error.h"

using namespace prninfo::transport;

namespace {

TEST(DeviceRefusals, EachSaysWhyAndLeavesNothingOpen) {
    const std::string file = testing::TempDir() + "/prninfo-not-a-device";
    // The temporary stream closes at the end of this statement, so it isn't in the descriptor
    // count taken below.
    std::ofstream(file) << "x";
    // Each row stops at a different check: the path is missing, the regular file is no character
    // device, and /dev/null is one but no serial line. The last row fails on its option, so it
    // gives the same message whether or not a printer is there.
    const std::pair<std::string, std::string> cases[] = {
        {"serial:/dev/prninfo-no-such-tty", "cannot open /dev/prninfo-no-such-tty: no such device"},
        {"serial:/dev/null", "/dev/null is not a serial line"},
        {"serial:" + file, file + " is not a character device"},
        {"usblp:/dev/prninfo-no-such-lp", "cannot open /dev/prninfo-no-such-lp: no such device"},
        {"usblp:" + file, file + " is not a character device"},
        {"usblp:/dev/usb/lp0?baud=9600",
         "unknown option \"baud\" (usblp takes wait, gap, timeout, name)"},
    };
    const int before = OpenDescriptors();
    for (const auto& [uri, message] : cases) {
        OpenResult opened = OpenPort(uri);
        EXPECT_FALSE(opened.Ok());
        EXPECT_EQ(opened.Error(), uri + ": " + message);
        // Counted while the result is still alive, so a descriptor it held would show up too.
        EXPECT_EQ(OpenDescriptors(), before) << uri;
    }
}

TEST(SystemErrors, BecomeLinkEvents) {
    // Several codes may share one event: EIO and EINVAL both become kIoError.
    const std::pair<int, LinkEvent> cases[] = {
        {ECONNRESET, LinkEvent::kReset},         {EPIPE, LinkEvent::kReset},
        {ECONNREFUSED, LinkEvent::kRefused},     {ETIMEDOUT, LinkEvent::kUnreachable},
        {EHOSTUNREACH, LinkEvent::kUnreachable}, {ENODEV, LinkEvent::kDeviceGone},
        {ENXIO, LinkEvent::kDeviceGone},         {EACCES, LinkEvent::kDenied},
        {ENOBUFS, LinkEvent::kNoMemory},         {EIO, LinkEvent::kIoError},
        {EINVAL, LinkEvent::kIoError},
    };
    for (const auto& [code, event] : cases) {
        // The code's text names the failing row.
        EXPECT_EQ(EventOfSystemError(code), event) << SystemErrorText(code);
    }
}

}  // namespace
