// Stands in for the real pause in the unit tests: returns at once and logs "Pause <ms>".
#include "../../platform/pause.h"
#include "event_log.h"

void PlatformPause(uint32_t milliseconds) {
    if (EventLog* log = EventLog::Active()) log->Add("Pause " + std::to_string(milliseconds));
}
