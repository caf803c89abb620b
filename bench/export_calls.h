// SPDX-License-Identifier: Apache-2.0
// Each export that talks to the printer, called the way a host calls it, with every request bit
// where it takes a selection. Each returns the export's result code.
#ifndef PRNINFO_BENCH_EXPORT_CALLS_H
#define PRNINFO_BENCH_EXPORT_CALLS_H

#include <cstdint>

#include "prninfo.h"

namespace bench {

using ExportCall = int32_t (*)(PrnInfoHandle handle);

struct ExportCase {
    const char* name;
    ExportCall call;
};

// Every such export, in the order of the export table.
extern const ExportCase kExportCases[];
extern const int kExportCaseCount;

// The two records a monitoring host reads on every poll.
int32_t CallInformationRecord(PrnInfoHandle handle);
int32_t CallCounterRecord(PrnInfoHandle handle);

// The commands and their order of the counter record's 24 exchanges.
constexpr int kCounterRecordExchanges = 24;
void CounterRecordCommand(int exchange, uint8_t command[6]);

}  // namespace bench

#endif
