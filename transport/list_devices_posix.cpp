// SPDX-License-Identifier: Apache-2.0
#include <glob.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "open_port.h"

namespace prninfo::transport {
namespace {

// The paths matching the pattern, in numeric order; empty when nothing matches, since glob then
// returns non-zero.
std::vector<std::string> Matching(const char* pattern) {
    std::vector<std::string> paths;
    glob_t found{};
    if (::glob(pattern, 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
    }
    ::globfree(&found);
    // lp2 before lp10.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        // Comparing lengths first orders the numbers without parsing them, given a common prefix
        // and no leading zeros. A plain string compare would put lp10 before lp2, because '1'
        // sorts before '2'.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return paths;
}

// The kernel makes ttyS0 to ttyS31 whether or not a UART is behind them; type 0 means none.
bool HasUart(const std::string& path) {
    // "/dev/ttyS0" gives "ttyS0", the name under which sysfs lists the same line.
    std::string name = path.substr(path.rfind('/') + 1);
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int value = 0;
    // A type file that is missing or unreadable fails the extraction, so such a port counts as
    // having no UART.
    return type >> value && value != 0;
}

}  // namespace

std::vector<std::string> ListDevices() {
    std::vector<std::string> uris;
    // An exception ends the search early, and whatever was found up to then is still returned.
    try {
        for (const std::string& path : Matching("/dev/usb/lp*")) uris.push_back("usblp:" + path);
        for (const char* pattern : {"/dev/ttyUSB*", "/dev/ttyACM*"}) {
            for (const std::string& path : Matching(pattern)) uris.push_back("serial:" + path);
        }
        for (const std::string& path : Matching("/dev/ttyS*")) {
            if (HasUart(path)) uris.push_back("serial:" + path);
        }
    } catch (...) {
    }
    return uris;
}

}  // namespace prninfo::transport
