// SPDX-License-Identifier: Apache-2.0
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "device_file_posix.h"
#include "fd_link_posix.h"
#include "link_port.h"
#include "port_openers.h"
#include "serial_settings.h"
#include "system_error.h"

namespace prninfo::transport {
namespace {

// The default case stands for 921600, the one rate in kBauds without a case of its own. It relies
// on ReadSerialSettings having limited the rate to that list.
speed_t SpeedOf(uint32_t baud) {
    switch (baud) {
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        default:
            return B921600;
    }
}

// Builds on the line's present settings, so whatever is not changed here stays as the driver had
// it.
termios TermiosFor(termios base, const SerialSettings& settings) {
    ::cfmakeraw(&base);
    // cfmakeraw leaves the stop bits and hardware flow control alone, so values from an earlier
    // user of the line are cleared here. CSIZE is a field of several bits: on Linux, CS7 or-ed
    // onto a leftover CS8 would still mean eight bits.
    base.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL makes the driver ignore the carrier line, so a cable without it does not hang up the
    // line; CREAD turns the receiver on.
    base.c_cflag |= CLOCAL | CREAD | (settings.dataBits == 7 ? CS7 : CS8);
    if (settings.parity != Parity::kNone) base.c_cflag |= PARENB;
    if (settings.parity == Parity::kOdd) base.c_cflag |= PARODD;
    if (settings.stopBits == 2) base.c_cflag |= CSTOPB;
    if (settings.flow == FlowControl::kRtsCts) base.c_cflag |= CRTSCTS;
    // IXOFF and IXANY are not cleared by cfmakeraw, so without this an old software flow control
    // could stay on and swallow or inject control bytes.
    base.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (settings.flow == FlowControl::kXonXoff) base.c_iflag |= IXON | IXOFF;
    // With VMIN 0 an empty read returns 0, like a hang-up; with 1 it is EAGAIN (non-blocking).
    base.c_cc[VMIN] = 1;
    // No timer in the driver: how long to wait is decided by the link's own time limit.
    base.c_cc[VTIME] = 0;
    ::cfsetispeed(&base, SpeedOf(settings.baud));
    ::cfsetospeed(&base, SpeedOf(settings.baud));
    return base;
}

// Unix98 pseudo-terminal slaves: no wire, so the kernel keeps no character size or parity.
bool IsPseudoTerminal(int fd) {
    // Linux gives these slaves the major numbers 136 to 143. If fstat fails, the line is treated
    // as a real one and gets the full check.
    struct stat status {};
    return ::fstat(fd, &status) == 0 && major(status.st_rdev) >= 136 &&
           major(status.st_rdev) <= 143;
}

// tcsetattr succeeds when any one setting took; read them back to know that all did.
void CheckApplied(int fd, const termios& wanted) {
    termios got{};
    if (::tcgetattr(fd, &got) != 0) throw std::runtime_error("cannot read the line settings back");
    // On a pseudo-terminal the data and parity comparisons are skipped, since they would fail
    // although nothing is wrong.
    bool framed = !IsPseudoTerminal(fd);
    std::string refused;
    // Gathers every refused setting before throwing, under the names of the URI options, so one
    // message can read "the device did not take baud, parity".
    auto check = [&refused](bool same, const char* what) {
        if (!same) refused += (refused.empty() ? "" : ", ") + std::string(what);
    };
    check(::cfgetospeed(&got) == ::cfgetospeed(&wanted) &&
              ::cfgetispeed(&got) == ::cfgetispeed(&wanted),
          "baud");
    check(!framed || (got.c_cflag & CSIZE) == (wanted.c_cflag & CSIZE), "data");
    check(!framed || (got.c_cflag & (PARENB | PARODD)) == (wanted.c_cflag & (PARENB | PARODD)),
          "parity");
    check((got.c_cflag & CSTOPB) == (wanted.c_cflag & CSTOPB), "stop");
    check((got.c_cflag & CRTSCTS) == (wanted.c_cflag & CRTSCTS) &&
              (got.c_iflag & (IXON | IXOFF)) == (wanted.c_iflag & (IXON | IXOFF)),
          "flow");
    if (!refused.empty()) throw std::runtime_error("the device did not take " + refused);
}

// The driver refuses TIOCMGET when the line has no modem signals, as a pseudo-terminal does.
bool HasModemLines(int fd) {
    int lines = 0;
    return ::ioctl(fd, TIOCMGET, &lines) == 0;
}

// DSR/DTR flow control is not a termios setting: writes wait for the device's DSR here.
class DsrGatedLink final : public Link {
public:
    // Takes the concrete FdLink, not a Link, because DsrUp needs its descriptor.
    explicit DsrGatedLink(std::unique_ptr<FdLink> link) : m_link(std::move(link)) {}
    LinkEvent Receive(uint8_t* buffer, size_t capacity, size_t* received,
                      Clock::time_point until) override {
        return m_link->Receive(buffer, capacity, received, until);
    }
    LinkEvent Send(const uint8_t* bytes, size_t length, size_t* sent,
                   Clock::time_point until) override {
        *sent = 0;
        // Polls once a millisecond, as DSR has no event to wait on here. If the line is already
        // up, nothing is waited for; if it stays down until the limit, no byte has gone, which is
        // why the result is kWriteStalled and not kWritePartial.
        while (!DsrUp()) {
            if (Clock::now() >= until) return LinkEvent::kWriteStalled;
            std::this_thread::sleep_for(Milliseconds(1));
        }
        // The same time limit covers the wait for DSR and the write, so the write gets only what
        // the wait left over.
        return m_link->Send(bytes, length, sent, until);
    }
    LinkEvent Discard() override { return m_link->Discard(); }
    LinkEvent State() override { return m_link->State(); }

private:
    bool DsrUp() const {
        int lines = 0;
        // A failing ioctl counts as DSR down.
        return ::ioctl(m_link->Fd(), TIOCMGET, &lines) == 0 && (lines & TIOCM_DSR) != 0;
    }
    std::unique_ptr<FdLink> m_link;
};

}  // namespace

// All options are read and unknown ones refused before the device is opened, so a bad URI never
// touches the line. The descriptor then passes from the guard to the FdLink, and from there into
// the port.
std::unique_ptr<Port> OpenSerialPort(const DeviceUri& uri) {
    OptionReader reader(uri);
    SerialSettings settings = ReadSerialSettings(reader);
    // The settings must be read first: the default gap is worked out from the baud rate and the
    // character format.
    LinkOptions options = ReadLinkOptions(reader, DefaultSerialGap(settings));
    reader.RefuseUnknown();

    FdGuard fd(OpenDeviceFile(uri.target));
    termios current{};
    // Turns away files that are not terminals, and also fetches the settings TermiosFor starts
    // from.
    if (!::isatty(fd.Get()) || ::tcgetattr(fd.Get(), &current) != 0) {
        throw std::runtime_error(uri.target + " is not a serial line");
    }
    ::ioctl(fd.Get(), TIOCEXCL);
    termios wanted = TermiosFor(current, settings);
    // Takes effect at once. The flush further down then drops bytes that arrived under the old
    // settings and would read as garbage.
    if (::tcsetattr(fd.Get(), TCSANOW, &wanted) != 0) {
        throw std::runtime_error("cannot apply " + DescribeSettings(settings) + " to " +
                                 uri.target + ": " + SystemErrorText(errno));
    }
    CheckApplied(fd.Get(), wanted);
    bool modemLines = HasModemLines(fd.Get());
    // Without modem lines DsrUp could never return true and every write would stall, so this is
    // refused at opening.
    if (settings.flow == FlowControl::kDsrDtr && !modemLines) {
        throw std::runtime_error("flow=dsrdtr needs modem lines, which " + uri.target + " lacks");
    }
    // Tells the device that the host is present and ready. TIOCMBIS sets just the named lines and
    // leaves the others as they are.
    if (modemLines) {
        int raise = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd.Get(), TIOCMBIS, &raise);
    }
    ::tcflush(fd.Get(), TCIOFLUSH);

    auto fdLink = std::make_unique<FdLink>(fd.Get(), FdLink::Kind::kTerminal);
    // Done only after the link exists, so that the descriptor has an owner even if creating the
    // link throws.
    fd.Release();
    std::unique_ptr<Link> link;
    // The other flow modes are carried out by the driver through termios and need no wrapper.
    if (settings.flow == FlowControl::kDsrDtr) {
        link = std::make_unique<DsrGatedLink>(std::move(fdLink));
    } else {
        link = std::move(fdLink);
    }
    return std::make_unique<LinkPort>(uri.text, "serial", std::move(link), options, options.name);
}

}  // namespace prninfo::transport
