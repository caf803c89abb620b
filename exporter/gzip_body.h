// SPDX-License-Identifier: Apache-2.0
// Answers compressed for the clients that accept it (Prometheus does), quickly: a fleet's
// /metrics is megabytes of text that compresses twenty-fold, and at zlib's fastest level the
// compression costs a few milliseconds where its default level would cost most of a scrape.
#ifndef PRNINFO_EXPORTER_GZIP_BODY_H
#define PRNINFO_EXPORTER_GZIP_BODY_H

#include <optional>
#include <string>

namespace prninfo::cli {

// Whether an Accept-Encoding value accepts gzip (and not with q=0).
bool AcceptsGzip(const std::string& accept_encoding);

// The bytes in the gzip format; nothing if compression fails, and the answer goes as it is.
std::optional<std::string> Gzip(const std::string& bytes);

}  // namespace prninfo::cli

#endif
