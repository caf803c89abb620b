// --state FILE: the counters kept across runs, as JSON, written atomically (a temporary file
// beside it, then a rename), so a crash or a kill leaves the old state or the new, never half.
#ifndef PRNINFO_SIM_STATE_FILE_H
#define PRNINFO_SIM_STATE_FILE_H

#include <map>
#include <string>

#include "device.h"

namespace prninfo::sim {

// A missing file is no error: *found is false and nothing is read.
bool LoadStateFile(const std::string& path, std::map<std::string, CounterValue>* counters,
                   bool* found, std::string* error);
bool SaveStateFile(const std::string& path, const std::string& profileName,
                   const std::map<std::string, CounterValue>& counters, std::string* error);

}  // namespace prninfo::sim

#endif
