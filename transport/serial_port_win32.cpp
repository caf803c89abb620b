// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <stdexcept>

#include "com_link_win32.h"
#include "link_port.h"
#include "port_openers.h"
#include "serial_settings.h"
#include "system_error.h"

namespace prninfo::transport {
namespace {

// COM10 and above are reachable only through the device namespace; the short ones too.
std::string DevicePath(const std::string& target) {
    // With position 0, rfind tests for a prefix. COM3 becomes \\.\COM3, while a target already
    // written that way is kept.
    if (target.rfind("\\\\.\\", 0) == 0) return target;
    return "\\\\.\\" + target;
}

// Changes only the fields named here. The rest, such as the XON and XOFF characters, stays as
// GetCommState delivered it, so the DCB must be filled before this call.
void Apply(const SerialSettings& settings, DCB* dcb) {
    dcb->BaudRate = settings.baud;
    // Windows supports only binary mode and requires this to be TRUE.
    dcb->fBinary = TRUE;
    dcb->ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb->fParity = settings.parity != Parity::kNone;
    dcb->Parity = settings.parity == Parity::kEven  ? EVENPARITY
                  : settings.parity == Parity::kOdd ? ODDPARITY
                                                    : NOPARITY;
    dcb->StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    bool rtscts = settings.flow == FlowControl::kRtsCts;
    bool dsrdtr = settings.flow == FlowControl::kDsrDtr;
    bool xonxoff = settings.flow == FlowControl::kXonXoff;
    dcb->fOutxCtsFlow = rtscts;
    // Without the handshake RTS is simply held on, as DTR is below, so a device that looks at
    // these lines sees a ready host.
    dcb->fRtsControl = rtscts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    // DSR/DTR flow control is done by the driver here, so no wrapping link is needed as on POSIX.
    dcb->fOutxDsrFlow = dsrdtr;
    dcb->fDtrControl = dsrdtr ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    // If TRUE, the driver would ignore bytes received while DSR is low, losing replies from
    // devices that do not drive that line.
    dcb->fDsrSensitivity = FALSE;
    dcb->fOutX = xonxoff;
    dcb->fInX = xonxoff;
    // Replies may be binary, so no byte may be replaced after a parity error, nor may zero bytes
    // be dropped, as the next field would have it.
    dcb->fErrorChar = FALSE;
    dcb->fNull = FALSE;
    // If TRUE, one line error would stop all reading and writing until ClearCommError is called.
    dcb->fAbortOnError = FALSE;
}

// SetCommState may keep what a driver cannot do: read the settings back to know.
void CheckApplied(HANDLE handle, const DCB& wanted) {
    DCB got{};
    // GetCommState needs the structure's size set beforehand.
    got.DCBlength = sizeof got;
    if (!::GetCommState(handle, &got))
        throw std::runtime_error("cannot read the line settings back");
    std::string refused;
    // Collects the URI option names of all settings that differ, so the message lists them
    // together.
    auto check = [&refused](bool same, const char* what) {
        if (!same) refused += (refused.empty() ? "" : ", ") + std::string(what);
    };
    check(got.BaudRate == wanted.BaudRate, "baud");
    check(got.ByteSize == wanted.ByteSize, "data");
    check(got.Parity == wanted.Parity, "parity");
    check(got.StopBits == wanted.StopBits, "stop");
    check(got.fOutxCtsFlow == wanted.fOutxCtsFlow && got.fOutX == wanted.fOutX &&
              got.fOutxDsrFlow == wanted.fOutxDsrFlow,
          "flow");
    if (!refused.empty()) throw std::runtime_error("the device did not take " + refused);
}

}  // namespace

std::unique_ptr<Port> OpenSerialPort(const DeviceUri& uri) {
    OptionReader reader(uri);
    SerialSettings settings = ReadSerialSettings(reader);
    LinkOptions options = ReadLinkOptions(reader, DefaultSerialGap(settings));
    reader.RefuseUnknown();

    std::string path = DevicePath(uri.target);
    // A COM port cannot be shared, hence share mode 0, and it must be opened with OPEN_EXISTING.
    // Without the overlapped flag, calls on this handle are synchronous.
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Fetched at once, before another system call can replace it.
        DWORD error = GetLastError();
        std::string why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                              ? "no such port"
                          : error == ERROR_ACCESS_DENIED ? "in use by another program"
                                                         : SystemErrorText(static_cast<int>(error));
        throw std::runtime_error("cannot open " + uri.target + ": " + why);
    }
    auto link = std::make_unique<ComLink>(handle);  // closes the handle from here on
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Serves two ends: it fails for a device that is not a serial port, and it supplies the base
    // that Apply modifies.
    if (!::GetCommState(handle, &dcb)) {
        throw std::runtime_error(uri.target + " is not a serial port");
    }
    Apply(settings, &dcb);
    if (!::SetCommState(handle, &dcb)) {
        throw std::runtime_error("cannot apply " + DescribeSettings(settings) + " to " +
                                 uri.target + ": " +
                                 SystemErrorText(static_cast<int>(GetLastError())));
    }
    // Comes before the purge, which then discards bytes that came in under the former settings.
    CheckApplied(handle, dcb);
    ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return std::make_unique<LinkPort>(uri.text, "serial", std::move(link), options, options.name);
}

}  // namespace prninfo::transport
