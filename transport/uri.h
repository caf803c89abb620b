// SPDX-License-Identifier: Apache-2.0
// Splitting a device URI into scheme, target and options. Every refusal names the part that is
// wrong, in a message that starts with the URI.
#ifndef PRNINFO_TRANSPORT_URI_H
#define PRNINFO_TRANSPORT_URI_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "result.h"

namespace prninfo::transport {

// What the openers throw for a URI they refuse; OpenPort turns it into its failure.
class UriError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UriOption {
    std::string key;
    std::string value;  // percent-decoded
};

struct DeviceUri {
    std::string text;    // as given
    std::string scheme;  // "tcp", "serial", "usblp", "usb", "sim"
    // tcp: the host (brackets of an IPv6 address removed); serial:, usblp: the decoded path;
    // usb: the decoded model or interface path;
    // sim: everything after "sim:", undecoded, options included (the simulator reads them).
    std::string target;
    uint16_t tcpPort = 0;
    std::vector<UriOption> options;  // in order; not used for sim:
};

constexpr uint16_t kDefaultTcpPort = 9100;

Result<DeviceUri> ParseUri(const std::string& text);

}  // namespace prninfo::transport

#endif
