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
    return OpenSimPort(uri);
}

}  // namespace

OpenResult OpenPort(const std::string& uri) {
    OpenResult result;
    try {
        result.port = OpenParsed(ParseUri(uri));
    } catch (const UriError& error) {
        result.error = error.what();
    } catch (const std::exception& error) {
        result.error = uri + ": " + error.what();
    } catch (...) {
        result.error = uri + ": cannot be opened";
    }
    if (result.port == nullptr && result.error.empty()) result.error = uri + ": cannot be opened";
    return result;
}

}  // namespace prninfo::transport
