// SPDX-License-Identifier: Apache-2.0
// Stands in for the real pause in the unit tests: returns at once and logs "Pause <ms>".
#include "event_log.h"
#include "platform/pause.h"

void PlatformPause(uint32_t milliseconds) {
    if (EventLog* log = EventLog::Active()) log->Add("Pause " + std::to_string(milliseconds));
}
