// SPDX-License-Identifier: Apache-2.0
// --state FILE: the counters kept across runs, as JSON, written atomically and durably (a
// temporary file of its own beside it, flushed to the disk, then renamed over it), so a crash, a
// kill or a power cut leaves the old state or the new, never half or none. The file named is the
// file written: a symbolic link, a FIFO or a device is refused, and the temporary file is made
// new, never opened through a name someone else may have placed.
#ifndef PRNINFO_SIM_STATE_FILE_POSIX_H
#define PRNINFO_SIM_STATE_FILE_POSIX_H

#include <map>
#include <string>

#include "device.h"
#include "profile.h"

namespace prninfo::sim {

// A missing file is no error: *found is false and nothing is read. Anything else that is not a
// state file of `profile` is refused with *error naming the file, the field and the problem:
// another profile's counters, a counter the profile lacks, a current value above its cumulative
// one. Counters of the profile that the file lacks keep the profile's values.
bool LoadStateFile(const std::string& path, const Profile& profile,
                   std::map<std::string, CounterValue>* counters, bool* found, std::string* error);
bool SaveStateFile(const std::string& path, const std::string& profileName,
                   const std::map<std::string, CounterValue>& counters, std::string* error);

}  // namespace prninfo::sim

#endif
