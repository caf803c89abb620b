// Which devices a command runs on: -d/--device, else PRNINFO_DEVICE, else none (and a message
// that says what there is to choose from).
#ifndef PRNINFO_CLI_DEVICE_LIST_H
#define PRNINFO_CLI_DEVICE_LIST_H

#include <string>
#include <vector>

namespace prninfo::cli {

// Empty when no device was named; *hint then lists the candidates.
std::vector<std::string> ChosenDevices(const std::vector<std::string>& given, std::string* hint);

// The sim: URIs of the built-in simulator profiles; empty when the simulator is not built in.
std::vector<std::string> SimulatorUris();

}  // namespace prninfo::cli

#endif
