// SPDX-License-Identifier: Apache-2.0
#include "gzip_body.h"

namespace prninfo::cli {

// No zlib in the Windows build: every answer goes as it is.
std::optional<std::string> Gzip(const std::string&) {
    return std::nullopt;
}

}  // namespace prninfo::cli
