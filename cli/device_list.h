// SPDX-License-Identifier: Apache-2.0
// Which devices a command runs on: -d/--device, else PRNINFO_DEVICE, else none (and a message
// that says what there is to choose from).
#ifndef PRNINFO_CLI_DEVICE_LIST_H
#define PRNINFO_CLI_DEVICE_LIST_H

#include <string>
#include <vector>

#include "transport/result.h"

namespace prninfo::cli {

// Fails when no device was named, listing the candidates.
Result<std::vector<std::string>> ChosenDevices(const std::vector<std::string>& given);

// The sim: URIs of the built-in simulator profiles; empty when the simulator is not built in.
std::vector<std::string> SimulatorUris();

}  // namespace prninfo::cli

#endif
