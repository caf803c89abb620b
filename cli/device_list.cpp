// SPDX-License-Identifier: Apache-2.0
#include "device_list.h"

#include <cstdlib>

#include "transport/open_port.h"

#ifdef PRNINFO_HAVE_SIMULATOR
#include "simulator/in_process_port.h"
#endif

namespace prninfo::cli {

// Reads only the names of the built-in profiles. ChosenDevices puts a heading over the result only
// if it has entries.
std::vector<std::string> SimulatorUris() {
    std::vector<std::string> uris;
#ifdef PRNINFO_HAVE_SIMULATOR
    for (const std::string& name : prninfo::sim::BuiltinProfileNames())
        uris.push_back("sim:" + name);
#endif
    return uris;
}

// The first source that names a device wins and the sources are never merged: a non-empty list
// from the caller hides PRNINFO_DEVICE.
Result<std::vector<std::string>> ChosenDevices(const std::vector<std::string>& given) {
    if (!given.empty()) return given;
    const char* from_environment = std::getenv("PRNINFO_DEVICE");
    // A variable set to nothing counts as unset. Its whole text becomes one URI and is not split,
    // so it can name one device only.
    if (from_environment != nullptr && from_environment[0] != '\0')
        return std::vector<std::string>{from_environment};

    // From here on the call can only fail, so the machine is searched for candidates only when
    // there is a message to fill.
    std::string text = "no device given: name one with -d URI (or set PRNINFO_DEVICE)";
    const std::vector<std::string> found = transport::ListDevices();
    text += found.empty()
                ? "\nno candidate devices found on this machine"
                : "\ncandidate devices on this machine (prninfo scan --probe shows names):";
    for (const std::string& uri : found) text += "\n  " + uri;
    const std::vector<std::string> simulated = SimulatorUris();
    if (!simulated.empty()) text += "\nsimulated devices:";
    for (const std::string& uri : simulated) text += "\n  " + uri;
    text += "\nnetwork printers: tcp://HOST[:PORT] (port 9100 by default)";
    return Failure{text};
}

}  // namespace prninfo::cli
