// SPDX-License-Identifier: Apache-2.0
// The exporter's own series on /metrics: what it is and what it was built with.
#ifndef PRNINFO_EXPORTER_BUILD_INFO_H
#define PRNINFO_EXPORTER_BUILD_INFO_H

#include <string>

namespace prninfo::cli {

// prninfo_exporter_build_info{version,compiler,openssl} 1, with its HELP and TYPE.
std::string BuildInfoExposition();

}  // namespace prninfo::cli

#endif
