// --state FILE: the counters kept across runs, as JSON, written atomically and durably (a
// temporary file beside it, flushed to the disk, then renamed over it), so a crash, a kill or a
// power cut leaves the old state or the new, never half or none.
#ifndef PRNINFO_SIM_STATE_FILE_POSIX_H
#define PRNINFO_SIM_STATE_FILE_POSIX_H

#include <map>
#include <string>

#include "device.h"

namespace prninfo::sim {

// A missing file is no error: *found is false and nothing is read. Anything else that is not a
// state file is refused with *error naming the file, the field and the problem.
bool LoadStateFile(const std::string& path, std::map<std::string, CounterValue>* counters,
                   bool* found, std::string* error);
bool SaveStateFile(const std::string& path, const std::string& profileName,
                   const std::map<std::string, CounterValue>& counters, std::string* error);

}  // namespace prninfo::sim

#endif
