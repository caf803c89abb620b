// SPDX-License-Identifier: Apache-2.0
#include "usb_printer_source_win32.h"

#include <setupapi.h>
#include <usbprint.h>

#include <memory>

namespace prninfo::transport {
namespace {

// GUID_DEVINTERFACE_USBPRINT, the interface class of the USB printing support driver.
constexpr GUID kUsbPrintInterface = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

// What a silent printer costs each listing, besides the time UsbLink gives a cancelled request to
// end.
constexpr auto kIdRequestWait = std::chrono::seconds(1);

// Frees the set on every way out of InterfacePaths. It must not be copied, as each copy would
// destroy the same set.
struct DeviceList {
    HDEVINFO set;
    ~DeviceList() {
        if (set != INVALID_HANDLE_VALUE) ::SetupDiDestroyDeviceInfoList(set);
    }
};

// Asks twice: the first call has no buffer and fails, but sets the size needed; the second fills a
// buffer of that size.
std::optional<std::string> InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& entry) {
    DWORD size = 0;
    ::SetupDiGetDeviceInterfaceDetailA(set, &entry, nullptr, 0, &size, nullptr);
    // Size stays 0 when the first call could not tell it, and the lower bound catches that. The
    // upper bound limits what is allocated on the system's word.
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || size > 64 * 1024) return std::nullopt;
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[size]);
    if (!storage) return std::nullopt;
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.get());
    // The API wants the size of the fixed structure here, not that of the buffer with the path,
    // and fails otherwise.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!::SetupDiGetDeviceInterfaceDetailA(set, &entry, detail, size, nullptr, nullptr)) {
        return std::nullopt;
    }
    return std::string(detail->DevicePath);
}

}  // namespace

std::vector<std::string> SystemUsbPrinters::InterfacePaths() {
    std::vector<std::string> paths;
    GUID interfaceClass = kUsbPrintInterface;
    DeviceList list{::SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr,
                                           DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)};
    if (list.set == INVALID_HANDLE_VALUE) return paths;
    // The bound ends the loop even if the enumeration never reports its end.
    for (DWORD index = 0; index < 256; ++index) {
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof entry;
        if (!::SetupDiEnumDeviceInterfaces(list.set, nullptr, &interfaceClass, index, &entry)) {
            break;  // ERROR_NO_MORE_ITEMS, or a list that cannot be read further
        }
        // An interface whose path cannot be read is left out, and the rest are still listed.
        if (std::optional<std::string> path = InterfacePath(list.set, entry)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

std::optional<std::vector<uint8_t>> SystemUsbPrinters::DeviceIdAnswer(const std::string& path) {
    HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    // The link owns the handle from here on, so both returns below close it.
    UsbLink link(handle);
    if (!link.Ready()) return std::nullopt;
    // Needs the qualifier: inside the class the plain name finds this member, which takes a path,
    // and hides the function for an open link.
    return transport::DeviceIdAnswer(link);
}

std::optional<std::vector<uint8_t>> DeviceIdAnswer(UsbLink& link) {
    std::vector<uint8_t> answer(1024);
    DWORD got = 0;
    // Request also returns 0 when time ran out and the operation was cancelled, so a count of 0 is
    // how a silent device shows.
    if (link.Request(IOCTL_USBPRINT_GET_1284_ID, answer.data(), static_cast<DWORD>(answer.size()),
                     &got, Clock::now() + kIdRequestWait) != 0 ||
        got == 0) {
        return std::nullopt;
    }
    answer.resize(got);
    return answer;
}

}  // namespace prninfo::transport
