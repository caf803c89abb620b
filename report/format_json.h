// SPDX-License-Identifier: Apache-2.0
// The JSON document of one device: the tool's frame (format version, version, argv, exit status,
// messages), then the device, its identity, configuration, counters and failed parts. Several
// devices give one such document per line.
#ifndef PRNINFO_REPORT_FORMAT_JSON_H
#define PRNINFO_REPORT_FORMAT_JSON_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device_report.h"
#include "messages.h"
#include "warn_limits.h"

namespace prninfo::cli {

using Json = nlohmann::ordered_json;

// json_format_version, version and argv; exit_status and messages stay 0 and empty until
// FinishDocument.
Json DocumentFrame(const std::vector<std::string>& argv);

struct JsonParts {
    bool identity = true;  // identity and configuration
    bool counters = true;
};

void AddReport(Json& document, const DeviceReport& report, const JsonParts& parts,
               const WarnLimits& limits);

void FinishDocument(Json& document, int exit_status, const Messages& messages);

// On one line (NDJSON) or indented; never throws on any text inside.
std::string DumpDocument(const Json& document, bool one_line);

Json FailureJson(const std::string& part, int32_t code);

}  // namespace prninfo::cli

#endif
