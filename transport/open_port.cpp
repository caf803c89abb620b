#include "open_port.h"

#include <exception>

#include "port_openers.h"
#include "uri.h"

namespace prninfo::transport {

Port::~Port() = default;

namespace {

std::unique_ptr<Port> OpenParsed(const DeviceUri& uri) {
    if (uri.scheme == "tcp") return OpenTcpPort(uri);
    if (uri.scheme == "serial") return OpenSerialPort(uri);
    if (uri.scheme == "usblp") return OpenUsblpPort(uri);
    if (uri.scheme == "usb") return OpenUsbPort(uri);
    return OpenSimPort(uri);
}

}  // namespace

OpenResult OpenPort(const std::string& uri) {
    // The openers throw what they refuse; nothing of it goes past here.
    try {
        Result<DeviceUri> parsed = ParseUri(uri);
        if (!parsed) return parsed.TakeFailure();
        std::unique_ptr<Port> port = OpenParsed(*parsed);
        if (port != nullptr) return port;
    } catch (const UriError& error) {
        return Failure{error.what()};
    } catch (const std::exception& error) {
        return Failure{uri + ": " + error.what()};
    } catch (...) {
    }
    return Failure{uri + ": cannot be opened"};
}

}  // namespace prninfo::transport
