// SPDX-License-Identifier: Apache-2.0
// One opener per scheme. Each reads its options, refuses unknown ones, and throws UriError for a
// bad URI or std::runtime_error (without the URI) when the device cannot be opened.
#ifndef PRNINFO_TRANSPORT_PORT_OPENERS_H
#define PRNINFO_TRANSPORT_PORT_OPENERS_H

#include <chrono>
#include <memory>

#include "open_port.h"
#include "uri.h"

namespace prninfo::transport {

// The connect ends by the deadline if that comes before timeout=.
std::unique_ptr<Port> OpenTcpPort(const DeviceUri& uri,
                                  std::chrono::steady_clock::time_point deadline);
std::unique_ptr<Port> OpenSerialPort(const DeviceUri& uri);
std::unique_ptr<Port> OpenUsblpPort(const DeviceUri& uri);
std::unique_ptr<Port> OpenUsbPort(const DeviceUri& uri);
std::unique_ptr<Port> OpenSimPort(const DeviceUri& uri);

}  // namespace prninfo::transport

#endif
