// SPDX-License-Identifier: Apache-2.0
// Ready-made ports for real links, opened from a URI.
//
//   tcp://HOST[:PORT]            raw TCP (9100 by default), IPv4 or IPv6 ([::1]:9100)
//   serial:PATH?baud=..&...      a serial line (serial:COM3 on Windows)
//   usblp:/dev/usb/lpN           the Linux USB printer class device
//   usb:MODEL[?serial=SERIAL]    a USB printer on Windows, by its IEEE 1284 model (and serial),
//   usb:\\?\usb#...             or by its device interface path
//   sim:[PROFILE][?...]          the in-process printer simulator
//
// Options common to the link schemes: wait=MS (first-byte wait after a write), gap=MS (quiet time
// that ends a reply), timeout=MS (connect, write and the longest single read), name=TEXT (the
// printer name the port offers). docs/host-guide.md, "Connecting to a printer", has the details.
#ifndef PRNINFO_TRANSPORT_OPEN_PORT_H
#define PRNINFO_TRANSPORT_OPEN_PORT_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "prninfo_port.h"
#include "result.h"

namespace prninfo::transport {

// A port that owns its link: destroying it closes the link. Not copyable. Calls on one port must
// not overlap (the library's rule for a handle); separate ports may be used on separate threads.
//
// The port offers a printer name (m_hNameProvider non-zero) when it has one: the name= option,
// the model of a usblp or usb device's IEEE 1284 ID, the profile's name for sim:. tcp: and serial:
// without name= offer none, so the library answers -9999 for the name.
class Port : public CDevicePort {
public:
    Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    virtual ~Port();

    virtual std::string Uri() const = 0;        // as given to OpenPort
    virtual std::string Transport() const = 0;  // "tcp", "serial", "usblp", "usb", "sim"
    // From now on no wait goes past the deadline: once it has passed, every call fails at once
    // (status 0x80000006, result code -50) instead of waiting.
    virtual void SetDeadline(std::chrono::steady_clock::time_point deadline) = 0;
    // How long after a command its reply may still come, as this port has learned it from the
    // device's answers (zero: the port does not know). A reply later than that is dropped as
    // stale before the next command goes out, never handed to it. A port over another passes
    // the inner one's on.
    virtual std::chrono::steady_clock::duration ReplyHorizon() const { return {}; }
};

// The open port, or a message naming the wrong part of the URI or why the device could not be
// opened, with nothing left open.
using OpenResult = Result<std::unique_ptr<Port>>;

OpenResult OpenPort(const std::string& uri);  // never throws
// The same, with no wait of the opening (a TCP connect, its name lookup) past the deadline, and
// the port's deadline set to it (SetDeadline).
OpenResult OpenPort(const std::string& uri, std::chrono::steady_clock::time_point deadline);

// Candidate devices on this machine as URIs: /dev/usb/lp*, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*
// that exist (on Windows the USB printers, then the COM ports). Never throws; empty when none is
// found.
std::vector<std::string> ListDevices();

}  // namespace prninfo::transport

#endif
