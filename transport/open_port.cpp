// SPDX-License-Identifier: Apache-2.0
#include "open_port.h"

#include <exception>

#include "port_openers.h"
#include "uri.h"

namespace prninfo::transport {

Port::~Port() = default;

namespace {

using Clock = std::chrono::steady_clock;

// Only the TCP opener waits on a connect, so it alone gets the deadline. A scheme not matched here
// ends at the simulator, so an unknown one has to be refused before this point.
std::unique_ptr<Port> OpenParsed(const DeviceUri& uri, Clock::time_point deadline) {
    if (uri.scheme == "tcp") return OpenTcpPort(uri, deadline);
    if (uri.scheme == "serial") return OpenSerialPort(uri);
    if (uri.scheme == "usblp") return OpenUsblpPort(uri);
    if (uri.scheme == "usb") return OpenUsbPort(uri);
    return OpenSimPort(uri);
}

}  // namespace

OpenResult OpenPort(const std::string& uri) {
    // The largest time point stands for no deadline.
    return OpenPort(uri, Clock::time_point::max());
}

OpenResult OpenPort(const std::string& uri, Clock::time_point deadline) {
    // The openers throw what they refuse; nothing of it goes past here.
    try {
        Result<DeviceUri> parsed = ParseUri(uri);
        if (!parsed) return parsed.TakeFailure();
        std::unique_ptr<Port> port = OpenParsed(*parsed, deadline);
        if (port != nullptr) {
            // Covers the calls made on the port after opening, for every scheme.
            if (deadline != Clock::time_point::max()) port->SetDeadline(deadline);
            return port;
        }
    } catch (const UriError& error) {
        // Passed on as it is, while other exceptions get the URI put in front, because the openers
        // leave it out of their messages.
        return Failure{error.what()};
    } catch (const std::exception& error) {
        return Failure{uri + ": " + error.what()};
    } catch (...) {
    }
    // Reached when an opener returned null or threw something not derived from std::exception.
    return Failure{uri + ": cannot be opened"};
}

}  // namespace prninfo::transport
