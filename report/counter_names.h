// SPDX-License-Identifier: Apache-2.0
// The wear counters the tool knows by name: one row per counter, shared by the command line,
// every output format and the exporter, so that a name means the same counter everywhere.
#ifndef PRNINFO_REPORT_COUNTER_NAMES_H
#define PRNINFO_REPORT_COUNTER_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "prninfo.h"

namespace prninfo::cli {

using CounterReadFunction = int32_t(PRNINFO_CALL*)(PrnInfoHandle, uint32_t*);
using CounterResetFunction = int32_t(PRNINFO_CALL*)(PrnInfoHandle);

struct CounterName {
    const char* cli_name;     // "line-feeds": what users type
    const char* metric_name;  // "line_feeds": inside prninfo_<name>_total
    const char* words;        // "line feeds": for the table and HELP texts
    uint16_t number;          // the printer's own counter number (cumulative: number + 128)
    uint32_t request_bit;     // MCF_* of MaintenanceCounterRecord
    uint32_t MaintenanceCounterRecord::*current;
    uint32_t MaintenanceCounterRecord::*cumulative;
    CounterReadFunction read_current;  // null where the library has no named read
    CounterResetFunction reset;
};

// Every known counter, in the order the library reads them.
const std::vector<CounterName>& CounterNames();

// Null when no counter has that command-line name.
const CounterName* FindCounter(const std::string& cli_name);

// "line-feeds, auto-cuts, ..." for messages and help.
std::string CounterNameList();

// Empty for a known command-line name, else the message that names the known ones (fits a CLI11
// check).
std::string UnknownCounterMessage(const std::string& cli_name);

}  // namespace prninfo::cli

#endif
