// SPDX-License-Identifier: Apache-2.0
// Where the exporter listens: HOST:PORT, [IPV6]:PORT, or :PORT for every interface.
#ifndef PRNINFO_EXPORTER_LISTEN_ADDRESS_H
#define PRNINFO_EXPORTER_LISTEN_ADDRESS_H

#include <string>

#include "transport/result.h"

namespace prninfo::cli {

struct ListenAddress {
    std::string host;  // without brackets
    int port = 0;      // 0: any free port, reported on the readiness line
};

// Fails naming the wrong part.
Result<ListenAddress> ParseListenAddress(const std::string& text);

// HOST:PORT again, with brackets around an IPv6 host.
std::string FormatListenAddress(const std::string& host, int port);

}  // namespace prninfo::cli

#endif
