// SPDX-License-Identifier: Apache-2.0
// tcp: URIs as the exporter opens them: to the address it checked, and with a connect that ends
// by the poll's deadline. The URI's timeout= bounds a connect and each single read; the port's
// deadline bounds the rest but not the connect, so the connect's is cut to the time left.
#ifndef PRNINFO_EXPORTER_TCP_TARGET_H
#define PRNINFO_EXPORTER_TCP_TARGET_H

#include <chrono>
#include <string>

#include "transport/uri.h"

namespace prninfo::cli {

// `uri` again, to `host` (a name or numeric address) instead of its own, with timeout= no longer
// than `longest` (at least 1 ms). The other options stay as given.
std::string TcpUriTo(const transport::DeviceUri& uri, const std::string& host,
                     std::chrono::milliseconds longest);

// The URI to open for a poll that must end by `deadline`: a tcp: URI with its connect bounded by
// the time left; any other URI, or one that does not parse, as it is.
std::string OpenedWithin(const std::string& uri, std::chrono::steady_clock::time_point deadline);

}  // namespace prninfo::cli

#endif
