// SPDX-License-Identifier: Apache-2.0
#include "format_json.h"

#include "prninfo_version.h"
#include "result_code_names.h"
#include "text_escape.h"

namespace prninfo::cli {

namespace {

// A failed reading leaves its key out, so a reader tells a value that was not read from a real 0
// by the missing key, not by a null. Array readings become JSON arrays.
template <typename T>
void Put(Json& object, const char* key, const Reading<T>& reading) {
    if (reading.ok()) object[key] = reading.value;
}

// Text from the device goes through ValidUtf8 here. Put would also accept a text reading, but
// would store its bytes unconverted.
void PutText(Json& object, const char* key, const Reading<std::string>& reading) {
    if (reading.ok()) object[key] = ValidUtf8(reading.value);
}

Json DeviceJson(const DeviceReport& report) {
    Json device;
    device["uri"] = ValidUtf8(report.uri);
    device["transport"] = ValidUtf8(report.transport);
    device["opened"] = report.opened;
    if (!report.opened) device["open_error"] = ValidUtf8(report.open_error);
    device["answered"] = report.answered;
    device["duration_seconds"] = report.duration.count();
    return device;
}

// Starting from an explicit object makes the result {} when no reading succeeded; a default Json
// would be null.
Json IdentityJson(const Identity& identity) {
    Json json = Json::object();
    PutText(json, "name", identity.name);
    PutText(json, "maker", identity.maker);
    PutText(json, "serial", identity.serial);
    PutText(json, "firmware", identity.firmware);
    PutText(json, "fonts", identity.fonts);
    Put(json, "device_id", identity.device_id);
    return json;
}

Json ConfigurationJson(const Configuration& configuration) {
    Json json = Json::object();
    // Written even when dip_switches is left out, as it tells which command was asked.
    json["dip_selector"] = configuration.dip_selector;
    Put(json, "dip_switches", configuration.dip_switches);
    Put(json, "status_flags", configuration.status_flags);
    Put(json, "numeric_info", configuration.numeric_info);
    Put(json, "flag_pair", configuration.flag_pair);
    Put(json, "single_flag", configuration.single_flag);
    Put(json, "status_flag_4", configuration.status_flag_4);
    // One reading carries both numbers, so the two keys are present or absent together.
    if (configuration.paper.ok()) {
        json["paper_width_mm"] = configuration.paper.value.width_mm;
        json["resolution_dpi"] = configuration.paper.value.resolution_dpi;
    }
    return json;
}

Json CountersJson(const DeviceReport& report, const WarnLimits& limits) {
    Json counters = Json::array();
    for (const CounterReading& reading : report.counters) {
        // Failed readings are dropped before the counter pointer is followed, so each successful
        // one must carry its counter.
        if (!reading.ok()) continue;
        Json counter;
        counter["name"] = reading.counter->cli_name;
        counter["number"] = reading.counter->number;
        counter["current"] = reading.current;
        counter["cumulative"] = reading.cumulative;
        // limit and over_limit appear together, and only on a counter that has a limit.
        if (const auto limit = LimitOf(limits, reading.counter)) {
            counter["limit"] = *limit;
            counter["over_limit"] = OverLimit(limits, reading);
        }
        counters.push_back(std::move(counter));
    }
    return counters;
}

}  // namespace

// ordered_json keeps keys in the order of insertion. The placeholders for exit_status and messages
// therefore hold their places ahead of the device's parts, and FinishDocument later replaces only
// the values.
Json DocumentFrame(const std::vector<std::string>& argv) {
    Json document;
    document["json_format_version"] = {1, 0};
    document["version"] = {PRNINFO_VERSION_MAJOR, PRNINFO_VERSION_MINOR, PRNINFO_VERSION_PATCH};
    Json arguments = Json::array();
    for (const std::string& argument : argv) arguments.push_back(ValidUtf8(argument));
    document["argv"] = std::move(arguments);
    document["exit_status"] = 0;
    document["messages"] = Json::array();
    return document;
}

Json FailureJson(const std::string& part, int32_t code) {
    Json failure;
    failure["part"] = part;
    failure["code"] = code;
    failure["name"] = ResultCodeName(code);
    failure["meaning"] = ResultCodeMeaning(code);
    return failure;
}

void AddReport(Json& document, const DeviceReport& report, const JsonParts& parts,
               const WarnLimits& limits) {
    document["device"] = DeviceJson(report);
    // An unopened device gets only its "device" entry: the other keys are absent, not empty.
    if (!report.opened) return;
    if (parts.identity) {
        document["identity"] = IdentityJson(report.identity);
        document["configuration"] = ConfigurationJson(report.configuration);
    }
    if (parts.counters) document["counters"] = CountersJson(report, limits);
    Json failures = Json::array();
    for (const FailedPart& part : report.failures) {
        Json failure = FailureJson(part.part, part.code);
        // These flags are written only when true; a missing key means false.
        if (part.not_tried) failure["not_tried"] = true;
        if (part.missing) failure["missing"] = true;
        failures.push_back(std::move(failure));
    }
    document["failures"] = std::move(failures);
    if (parts.identity) document["unanswered"] = report.unanswered;
}

void FinishDocument(Json& document, int exit_status, const Messages& messages) {
    document["exit_status"] = exit_status;
    Json list = Json::array();
    for (const Message& message : messages) {
        // Each inner pair starts with a string, so the library builds an object from the braces,
        // not an array of arrays.
        list.push_back(
            {{"severity", SeverityName(message.severity)}, {"string", ValidUtf8(message.text)}});
    }
    document["messages"] = std::move(list);
}

// An indent of -1 gives one line, 2 an indented document. The replace handler puts U+FFFD for
// invalid UTF-8, where the default handler would throw; this also covers text stored without
// ValidUtf8, such as a failure's part.
std::string DumpDocument(const Json& document, bool one_line) {
    return JsonWithoutInvisibles(
        document.dump(one_line ? -1 : 2, ' ', false, Json::error_handler_t::replace));
}

}  // namespace prninfo::cli
