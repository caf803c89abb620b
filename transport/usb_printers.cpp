// SPDX-License-Identifier: Apache-2.0
#include "usb_printers.h"

#include <algorithm>
#include <cctype>

#include "device_id.h"

namespace prninfo::transport {
namespace {

// \\?\usb#vid_0519&pid_0001#J2KF012345#{guid}: the third part is the device's USB serial
// number, or an instance the system made up (with '&') for a device that has none.
std::optional<std::string> UsbSerialOfPath(const std::string& path) {
    // Cuts at each '#', so the path above gives four parts: the prefix with "usb", the vendor and
    // product, the serial number and the GUID.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t hash = path.find('#'); hash != std::string::npos; hash = path.find('#', start)) {
        parts.push_back(path.substr(start, hash - start));
        start = hash + 1;
    }
    parts.push_back(path.substr(start));
    // A path of another shape gives no serial, rather than a part that may mean something else.
    if (parts.size() != 4 || parts[2].empty()) return std::nullopt;
    if (parts[2].find('&') != std::string::npos) return std::nullopt;
    if (parts[1].find("&mi_") != std::string::npos || parts[1].find("&MI_") != std::string::npos)
        return std::nullopt;  // one interface of a composite device: the instance is made up
    return parts[2];
}

// Makes text fit for a URI so that PercentDecode gives it back unchanged: a space (0x20) becomes
// "%20" and '&' (0x26) becomes "%26". The loop variable is unsigned because a negative char would
// be out of range for std::isalnum and as an index into kHex.
std::string Encoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// A listed path keeps its characters but the backslashes and the '?', so that it reads the same
// wherever it is shown (a terminal shows a backslash doubled) and opens when copied.
std::string PathUri(const std::string& path) {
    std::string uri = "usb:";
    for (char c : path) {
        // The '%' must be escaped as well, or PercentDecode would read one in the path as the
        // start of an escape. With its '?' escaped, ParseUri finds no options in the result.
        uri += c == '\\' ? "%5C" : c == '?' ? "%3F" : c == '%' ? "%25" : std::string(1, c);
    }
    return uri;
}

// The printer must have a model, which is dereferenced unchecked; UsbPrinterUris tests for it
// before each call.
std::string StableUri(const UsbPrinter& printer) {
    std::string uri = "usb:" + Encoded(*printer.model);
    if (printer.serial) uri += "?serial=" + Encoded(*printer.serial);
    return uri;
}

std::string Listing(const std::vector<UsbPrinter>& printers) {
    std::string list;
    for (const std::string& uri : UsbPrinterUris(printers))
        list += (list.empty() ? "" : ", ") + uri;
    return list;
}

std::string Described(const std::string& model, const std::optional<std::string>& serial) {
    return model + (serial ? " with serial " + *serial : "");
}

}  // namespace

// Asks the printers one after another. One that does not answer stays in the list, so that it can
// still be named by its path.
std::vector<UsbPrinter> ListUsbPrinters(UsbPrinterSource& source) {
    std::vector<UsbPrinter> printers;
    for (const std::string& path : source.InterfacePaths()) {
        UsbPrinter printer;
        printer.path = path;
        if (std::optional<std::vector<uint8_t>> answer = source.DeviceIdAnswer(path)) {
            printer.device_id = DeviceIdText(answer->data(), answer->size());
        }
        printer.model = ModelOfDeviceId(printer.device_id);
        printer.serial = SerialOfDeviceId(printer.device_id);
        // The serial number in the device ID comes first; the one in the path is used only when
        // the ID has none. Listing and search share this choice, so a listed serial is one that
        // FindUsbPrinter compares with.
        if (!printer.serial) printer.serial = UsbSerialOfPath(path);
        printers.push_back(std::move(printer));
    }
    return printers;
}

// Tests only the start: two backslashes make the target a path, and anything else is taken as a
// model.
bool IsInterfacePath(const std::string& target) {
    return target.rfind("\\\\", 0) == 0;
}

std::vector<std::string> UsbPrinterUris(const std::vector<UsbPrinter>& printers) {
    std::vector<std::string> uris;
    for (const UsbPrinter& printer : printers) {
        if (!printer.model) {
            uris.push_back(PathUri(printer.path));
            continue;
        }
        const std::string stable = StableUri(printer);
        // The printer counts itself, so 1 means that no other has the same URI. Two of one model
        // without serial numbers both count 2, and each is then listed by its path. The test of
        // p.model must come first, as StableUri needs it.
        const bool alone =
            std::count_if(printers.begin(), printers.end(), [&](const UsbPrinter& p) {
                return p.model && StableUri(p) == stable;
            }) == 1;
        uris.push_back(alone ? stable : PathUri(printer.path));
    }
    return uris;
}

Result<std::string> FindUsbPrinter(const std::vector<UsbPrinter>& printers,
                                   const std::string& model,
                                   const std::optional<std::string>& serial) {
    std::vector<const UsbPrinter*> found;
    for (const UsbPrinter& printer : printers) {
        // A printer without a model never equals the one asked for, so it can be reached only by
        // its path.
        if (printer.model != model) continue;
        // Without a serial in the request, each printer of the model matches. With one, a printer
        // whose serial is unknown does not.
        if (serial && printer.serial != serial) continue;
        found.push_back(&printer);
    }
    // Only a single match is taken; several are refused rather than picked from, as the order of
    // the system's list says nothing about which one was meant.
    if (found.size() == 1) return found.front()->path;
    if (printers.empty()) return Failure{"no USB printer is attached"};
    if (found.empty()) {
        return Failure{"no USB printer " + Described(model, serial) +
                       " is attached (attached: " + Listing(printers) + ")"};
    }
    // Only the matching printers are listed, so the message offers just those to choose from.
    std::vector<UsbPrinter> same;
    for (const UsbPrinter* printer : found) same.push_back(*printer);
    return Failure{std::to_string(found.size()) + " USB printers are " + Described(model, serial) +
                   "; name one (" + Listing(same) + ")"};
}

Result<std::string> ResolveUsbPrinter(const std::string& target,
                                      const std::optional<std::string>& serial,
                                      UsbPrinterSource& source) {
    // Only a model needs the listing. A path is returned as given without asking any device, so
    // whether it exists shows first when it is opened.
    if (!IsInterfacePath(target)) return FindUsbPrinter(ListUsbPrinters(source), target, serial);
    // Refused rather than ignored, since the path already names one device and the serial would go
    // unchecked.
    if (serial) {
        return Failure{
            "serial= goes with a model (usb:MODEL?serial=SERIAL), not with an "
            "interface path"};
    }
    return target;
}

}  // namespace prninfo::transport
