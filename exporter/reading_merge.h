// SPDX-License-Identifier: Apache-2.0
// A poll folded into what is known of a device: values a poll could not read stay as last read,
// so a device that failed one part or was polled without its identity keeps showing the rest.
#ifndef PRNINFO_EXPORTER_READING_MERGE_H
#define PRNINFO_EXPORTER_READING_MERGE_H

#include "report/device_report.h"

namespace prninfo::cli {

// `latest` becomes the poll's outcome (opened, answered, failures, duration...) with every value
// the poll read, and the values it did not read kept from before. A poll that reads another
// serial number than before is another device: nothing of the earlier one is kept.
void MergePoll(DeviceReport& latest, const DeviceReport& poll);

}  // namespace prninfo::cli

#endif
