// SPDX-License-Identifier: Apache-2.0
// The part of a sim: URI after "sim:": a profile (built-in name or file) and options,
// "slip-micr?answer=5&jitter=2&silent=info:45".
#ifndef PRNINFO_SIM_SIM_TARGET_H
#define PRNINFO_SIM_SIM_TARGET_H

#include <string>

#include "faults.h"
#include "profile.h"

namespace prninfo::sim {

struct SimTarget {
    Profile profile;                // its faults with the target's options applied
    ReadRules readRules;            // wait=, gap=
    double wearLinesPerSecond = 0;  // wear=
};

bool ParseSimTarget(const std::string& target, SimTarget* result, std::string* error);

}  // namespace prninfo::sim

#endif
