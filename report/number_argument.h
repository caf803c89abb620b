// SPDX-License-Identifier: Apache-2.0
// Numbers typed on the command line: decimal or 0x hexadecimal, whole, within a bound.
#ifndef PRNINFO_REPORT_NUMBER_ARGUMENT_H
#define PRNINFO_REPORT_NUMBER_ARGUMENT_H

#include <cstdint>
#include <optional>
#include <string>

namespace prninfo::cli {

std::optional<uint64_t> ParseUnsigned(const std::string& text, uint64_t maximum);

}  // namespace prninfo::cli

#endif
