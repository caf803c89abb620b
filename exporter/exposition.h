// SPDX-License-Identifier: Apache-2.0
// What /metrics and /probe serve: each device's latest readings in the text exposition format,
// with the times of its last poll and of its last answered one, so that a reading's age shows.
#ifndef PRNINFO_EXPORTER_EXPOSITION_H
#define PRNINFO_EXPORTER_EXPOSITION_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device_reading.h"
#include "report/warn_limits.h"

namespace prninfo::cli {

using Readings = std::vector<std::shared_ptr<const DeviceReading>>;

// device_label: a device="URI" label on every sample (/metrics); off for /probe, whose target is
// Prometheus' instance. With limits, a <counter>_limit gauge beside each counter that has one.
std::string RenderExposition(const Readings& readings, bool device_label,
                             const WarnLimits* limits = nullptr);

// The two families of poll times alone: prninfo_last_attempt_timestamp_seconds and
// prninfo_last_success_timestamp_seconds, in seconds since the epoch.
void WritePollTimes(std::ostream& out, const Readings& readings, bool device_label);

}  // namespace prninfo::cli

#endif
