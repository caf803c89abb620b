// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "open_port.h"
#include "usb_printer_source_win32.h"
#include "usb_printers.h"

namespace prninfo::transport {

std::vector<std::string> ListDevices() {
    std::vector<std::string> uris;
    try {
        SystemUsbPrinters system;
        // Shares the try block with the COM loop, so an exception here also skips the COM ports.
        uris = UsbPrinterUris(ListUsbPrinters(system));
        for (int number = 1; number <= 255; ++number) {
            std::string name = "COM" + std::to_string(number);
            char target[512];
            // Only looks the name up and opens nothing, so a port in use by another program is
            // listed too.
            if (::QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) {
                uris.push_back("serial:" + name);
            }
        }
    } catch (...) {
    }
    return uris;
}

}  // namespace prninfo::transport
