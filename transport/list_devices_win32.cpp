#include <windows.h>

#include "open_port.h"

namespace prninfo::transport {

std::vector<std::string> ListDevices() {
    std::vector<std::string> uris;
    try {
        for (int number = 1; number <= 255; ++number) {
            std::string name = "COM" + std::to_string(number);
            char target[512];
            if (::QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) {
                uris.push_back("serial:" + name);
            }
        }
    } catch (...) {
    }
    return uris;
}

}  // namespace prninfo::transport
