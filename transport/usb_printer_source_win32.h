// SPDX-License-Identifier: Apache-2.0
// The USB printers the system lists: the printer-class device interfaces that are present
// (SetupDi), and the IEEE 1284 ID each printer answers the class's ID request with.
#ifndef PRNINFO_TRANSPORT_USB_PRINTER_SOURCE_WIN32_H
#define PRNINFO_TRANSPORT_USB_PRINTER_SOURCE_WIN32_H

#include <windows.h>

#include "usb_link_win32.h"
#include "usb_printers.h"

namespace prninfo::transport {

class SystemUsbPrinters final : public UsbPrinterSource {
public:
    std::vector<std::string> InterfacePaths() override;
    // Opens the device without asking to read or write it, so a port or a print job that holds
    // it is not disturbed; none when it cannot be opened or does not answer within a second.
    std::optional<std::vector<uint8_t>> DeviceIdAnswer(const std::string& path) override;
};

// The ID request on an open link.
std::optional<std::vector<uint8_t>> DeviceIdAnswer(UsbLink& link);

}  // namespace prninfo::transport

#endif
