// SPDX-License-Identifier: Apache-2.0
#include "state_keeper_posix.h"

#include <exception>

#include "state_file_posix.h"

namespace prninfo::sim {

StateKeeper::StateKeeper(std::string path, std::shared_ptr<Device> device, Clock& clock)
    : m_path(std::move(path)), m_device(std::move(device)), m_clock(clock) {}

// Saved counters go into the device before the save, or the device's initial values would
// overwrite them. With no file yet, the save creates one.
bool StateKeeper::Start(std::string* error) {
    std::map<std::string, CounterValue> saved;
    bool found = false;
    if (!LoadStateFile(m_path, m_device->profile(), &saved, &found, error)) {
        *error = "--state " + *error;
        return false;
    }
    if (found) m_device->RestoreCounters(saved);
    return Save(error);
}

bool StateKeeper::SaveIfChanged(std::string* error) {
    // Brings the device up to the present before its generation is compared.
    m_device->CatchUp(m_clock.Now());
    return m_device->Generation() == m_savedGeneration || Save(error);
}

bool StateKeeper::Save(std::string* error) {
    try {
        const TimePoint now = m_clock.Now();
        m_device->CatchUp(now);
        // Taken before the counters are read, so a change during the write still differs from the
        // saved generation and is written next time.
        const uint64_t generation = m_device->Generation();
        if (!SaveStateFile(m_path, m_device->profile().name, m_device->Counters(now), error)) {
            *error = "--state " + *error;
            return false;
        }
        // Only after success, so a failed save is tried again.
        m_savedGeneration = generation;
        return true;
    } catch (const std::exception& e) {
        *error = "--state " + m_path + ": " + e.what();
        return false;
    }
}

}  // namespace prninfo::sim
