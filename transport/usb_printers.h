// SPDX-License-Identifier: Apache-2.0
// The USB printers of a Windows machine: what the system lists (each printer-class device
// interface and the IEEE 1284 ID its printer reports), and the usb: URIs that name them. The
// stable form, usb:MODEL?serial=SERIAL, survives replugging into another socket, which changes
// the interface path of a printer without a USB serial number.
#ifndef PRNINFO_TRANSPORT_USB_PRINTERS_H
#define PRNINFO_TRANSPORT_USB_PRINTERS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace prninfo::transport {

// Where the list comes from: the system (SetupDi and the printer class's ID request), or in
// tests a recording of what it gave.
class UsbPrinterSource {
public:
    virtual ~UsbPrinterSource() = default;
    // The paths of the printer-class device interfaces present now.
    virtual std::vector<std::string> InterfacePaths() = 0;
    // The answer to the ID request, its two length bytes first; none when the device gave none.
    virtual std::optional<std::vector<uint8_t>> DeviceIdAnswer(const std::string& path) = 0;
};

struct UsbPrinter {
    std::string path;  // \\?\usb#vid_0519&pid_0001#SERIAL#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}
    std::string device_id;              // empty when the printer gave none
    std::optional<std::string> model;   // of the ID
    std::optional<std::string> serial;  // of the ID, else the USB serial number in the path
};

std::vector<UsbPrinter> ListUsbPrinters(UsbPrinterSource& source);

// Whether a usb: target is an interface path (\\?\... or \\.\...) rather than a model.
bool IsInterfacePath(const std::string& target);

// The URI that names each printer, in order: usb:MODEL?serial=SERIAL, usb:MODEL when it has no
// serial and no other printer has its model, else the interface path (its backslashes and '?'
// percent-encoded).
std::vector<std::string> UsbPrinterUris(const std::vector<UsbPrinter>& printers);

// The interface path of the one printer of this model (and serial, when given). Fails naming
// what is attached when none or several match.
Result<std::string> FindUsbPrinter(const std::vector<UsbPrinter>& printers,
                                   const std::string& model,
                                   const std::optional<std::string>& serial);

// The interface path a usb: target names: the target itself when it is one, else the printer
// of that model (and serial) among those the source lists.
Result<std::string> ResolveUsbPrinter(const std::string& target,
                                      const std::optional<std::string>& serial,
                                      UsbPrinterSource& source);

}  // namespace prninfo::transport

#endif
