// SPDX-License-Identifier: Apache-2.0
// Device reports in the Prometheus text exposition format (version 0.0.4): for the exporter's
// /metrics and /probe, and for node_exporter's textfile collector.
#ifndef PRNINFO_REPORT_FORMAT_PROMETHEUS_H
#define PRNINFO_REPORT_FORMAT_PROMETHEUS_H

#include <ostream>
#include <vector>

#include "device_report.h"
#include "warn_limits.h"

namespace prninfo::cli {

struct PrometheusOptions {
    // A device="URI" label on every sample; off for /probe, where the target is the instance.
    bool device_label = true;
    // With limits, a <counter>_limit gauge beside each counter that has one (--warn).
    const WarnLimits* limits = nullptr;
};

// One family at a time (HELP, TYPE, then a sample per device), so several devices make one valid
// exposition. Extra labels of a report whose names are not valid label names are left out.
void WritePrometheus(std::ostream& out, const std::vector<DeviceReport>& reports,
                     const PrometheusOptions& options = {});

}  // namespace prninfo::cli

#endif
