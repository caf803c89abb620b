// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <stdexcept>

#include "device_id.h"
#include "link_port.h"
#include "port_openers.h"
#include "system_error.h"
#include "usb_link_win32.h"
#include "usb_printer_source_win32.h"
#include "usb_printers.h"

namespace prninfo::transport {
namespace {

// Exclusive, so that no other port or program interleaves its bytes with ours.
HANDLE OpenInterface(const std::string& path) {
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    // Read before any string is built, since a later system call could overwrite the error.
    const DWORD error = ::GetLastError();
    const std::string why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                ? "no such device"
                            : error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                                    error == ERROR_PIPE_BUSY
                                ? "in use by another port or program"
                                : SystemErrorText(static_cast<int>(error));
    throw std::runtime_error("cannot open " + path + ": " + why);
}

}  // namespace

// Reads the options first, then looks for the one matching printer, opens it and wraps the link in
// a port. A refused search or a failed open leaves as an exception, so the caller never gets a
// port without an open device.
std::unique_ptr<Port> OpenUsbPort(const DeviceUri& uri) {
    OptionReader reader(uri);
    const std::optional<std::string> serial = reader.Text("serial");
    LinkOptions options = ReadLinkOptions(reader, kDefaultGap);
    reader.RefuseUnknown();
    SystemUsbPrinters system;
    Result<std::string> found = ResolveUsbPrinter(uri.target, serial, system);
    if (!found) throw std::runtime_error(found.Error());
    const std::string path = *found;
    auto link = std::make_unique<UsbLink>(OpenInterface(path));  // closes the handle from here on
    // Without its event or its buffer the link cannot run any operation. The throw destroys the
    // link, which closes the device again.
    if (!link->Ready())
        throw std::runtime_error("cannot open " + path + ": out of system resources");
    std::optional<std::string> name = options.name;
    // A name from the options wins, and the device is then not asked. A printer that gives no ID
    // still gets its port, only without a name.
    if (!name) {
        if (std::optional<std::vector<uint8_t>> answer = DeviceIdAnswer(*link)) {
            name = ModelOfDeviceId(DeviceIdText(answer->data(), answer->size()));
        }
    }
    // The limit counts bytes and holds for a name from either source.
    if (name && name->size() > kMaxPrinterNameBytes) name->resize(kMaxPrinterNameBytes);
    return std::make_unique<LinkPort>(uri.text, "usb", std::move(link), options, name);
}

}  // namespace prninfo::transport
