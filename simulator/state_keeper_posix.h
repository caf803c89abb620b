// SPDX-License-Identifier: Apache-2.0
// Keeps one device's counters in its --state file: read at the start and written back at once,
// so that a file that cannot be kept is refused before the device serves anyone; then written
// whenever they have changed, printing included, and at the stop.
#ifndef PRNINFO_SIM_STATE_KEEPER_POSIX_H
#define PRNINFO_SIM_STATE_KEEPER_POSIX_H

#include <memory>
#include <string>

#include "clock.h"
#include "device.h"

namespace prninfo::sim {

class StateKeeper {
public:
    StateKeeper(std::string path, std::shared_ptr<Device> device, Clock& clock);

    // Takes the saved counters into the device and writes them back; false and *error
    // ("--state FILE: ...") when the file is not one to keep this device's counters in.
    bool Start(std::string* error);
    // Writes the counters when they have changed since the last write, the wear up to now
    // included; false and *error when the write failed.
    bool SaveIfChanged(std::string* error);
    bool Save(std::string* error);

private:
    std::string m_path;
    std::shared_ptr<Device> m_device;
    Clock& m_clock;
    uint64_t m_savedGeneration = 0;
};

}  // namespace prninfo::sim

#endif
