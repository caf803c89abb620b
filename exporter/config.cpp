// SPDX-License-Identifier: Apache-2.0
#include "config.h"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace prninfo::cli {
namespace {

using nlohmann::json;

// Labels the exporter writes itself; a device label of the same name would make a series
// carry it twice.
const std::set<std::string>& ReservedLabels() {
    static const std::set<std::string> names = {
        "device", "uri",       "transport", "part",      "name",    "firmware", "serial",  "maker",
        "fonts",  "device_id", "code",      "code_name", "counter", "job",      "instance"};
    return names;
}

// Each character goes to the <cctype> tests as an unsigned char, because a negative char, as a
// UTF-8 byte can be, is outside what they accept. "_x1" passes, "1x" fails on its first character
// and "a-b" on its second.
bool IsLabelName(const std::string& name) {
    if (name.empty()) return false;
    auto first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_')) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_')) return false;
    // A search for the last "__" limited to position 0 can match there alone, so this tests the
    // prefix: "__x" is refused, while "a__x" and "_x" pass.
    return name.rfind("__", 0) != 0;
}

// Checks the shape of one entry and leaves label names and duplicate URIs to
// CheckConfiguredDevices, which sees the whole list. `where` starts each message, so the caller
// puts the file and the entry's place in it.
Result<ConfiguredDevice> ParseDevice(const json& entry, const std::string& where) {
    ConfiguredDevice device;
    if (entry.is_string()) {
        device.uri = entry.get<std::string>();
    } else if (entry.is_object()) {
        // An unknown key is an error, so that a misspelt "label" is reported instead of leaving
        // the device silently without its labels.
        for (auto& [key, value] : entry.items())
            if (key != "uri" && key != "labels")
                return Failure{where + ": unknown key \"" + key +
                               "\" (a device has \"uri\" and \"labels\")"};
        auto uri = entry.find("uri");
        if (uri == entry.end() || !uri->is_string())
            return Failure{where + ": \"uri\" must be a string"};
        device.uri = uri->get<std::string>();
        auto labels = entry.find("labels");
        if (labels != entry.end()) {
            if (!labels->is_object())
                return Failure{where + ": \"labels\" must be an object of strings"};
            // A JSON object of this library iterates in key order and holds each key once. That
            // gives `labels` the order by name that ConfiguredDevice promises, with no sort here.
            for (auto& [name, value] : labels->items()) {
                if (!value.is_string())
                    return Failure{where + ": label \"" + name + "\" must be a string"};
                device.labels.emplace_back(name, value.get<std::string>());
            }
        }
    } else {
        return Failure{where + ": a device is a URI string or an object with \"uri\""};
    }
    if (device.uri.empty()) return Failure{where + ": empty URI"};
    return device;
}

// Rebuilds each limit as the text form --warn takes, so {"auto-cuts": 1500000} becomes
// "auto-cuts=1500000". Whether a counter of that name exists is not checked here.
Result<std::vector<std::string>> ParseWarn(const json& warn, const std::string& origin) {
    if (!warn.is_object())
        return Failure{origin + ": \"warn\" must be an object of counter names and limits"};
    std::vector<std::string> entries;
    for (auto& [name, limit] : warn.items()) {
        // True just for an integer written without a sign or fraction that fits 64 bits: 0 passes,
        // while -1, 1.5 and "5" are refused. The get below therefore neither throws nor wraps.
        if (!limit.is_number_unsigned())
            return Failure{origin + ": warn \"" + name + "\" must be a whole number"};
        entries.push_back(name + "=" + std::to_string(limit.get<uint64_t>()));
    }
    return entries;
}

}  // namespace

// Accepts two shapes: an object with "devices" and perhaps "warn", or the device list by itself,
// as in ["usblp:/dev/usb/lp0"]. The first problem found ends the parse, so no partly filled result
// is returned.
Result<ExporterFile> ParseExporterFile(const std::string& text, const std::string& origin) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        return Failure{origin + ": not valid JSON: " + e.what()};
    }
    ExporterFile file;
    // Points into `document` instead of copying the list, so `document` must stay alive and
    // unchanged until the loop below is done.
    const json* list = &document;
    if (document.is_object()) {
        for (auto& [key, value] : document.items())
            if (key != "devices" && key != "warn")
                return Failure{origin + ": unknown key \"" + key +
                               "\" (the file holds \"devices\" and \"warn\")"};
        auto devices = document.find("devices");
        if (devices == document.end()) return Failure{origin + ": no \"devices\" list"};
        list = &*devices;
        auto warn = document.find("warn");
        if (warn != document.end()) {
            Result<std::vector<std::string>> entries = ParseWarn(*warn, origin);
            if (!entries) return entries.TakeFailure();
            file.warn = std::move(entries).Value();
        }
    }
    // Catches both a "devices" value of another type and a whole document that is neither object
    // nor list, such as a lone number. An empty list passes and gives no devices.
    if (!list->is_array()) return Failure{origin + ": \"devices\" must be a list"};
    for (size_t i = 0; i < list->size(); ++i) {
        // Entries are numbered from 1 in messages, so a fault in the first one reads "device 1".
        Result<ConfiguredDevice> device =
            ParseDevice((*list)[i], origin + ": device " + std::to_string(i + 1));
        if (!device) return device.TakeFailure();
        file.devices.push_back(std::move(device).Value());
    }
    // Runs after the loop because a duplicate URI shows only once all entries are known. Its
    // messages carry no file name, so the origin is put in front here.
    Result<void> checked = CheckConfiguredDevices(file.devices);
    if (!checked) return Failure{origin + ": " + checked.Error()};
    return file;
}

Result<std::vector<ConfiguredDevice>> ParseDeviceConfig(const std::string& text,
                                                        const std::string& origin) {
    Result<ExporterFile> file = ParseExporterFile(text, origin);
    if (!file) return file.TakeFailure();
    // The whole file has been validated by now, so a bad "warn" fails this call too, although its
    // limits are dropped here.
    return std::move(file->devices);
}

// Reads the whole file before parsing and uses the path as the origin in messages. An empty file
// opens without trouble and then fails as invalid JSON.
Result<ExporterFile> LoadExporterFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Failure{path + ": cannot be read"};
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return Failure{path + ": cannot be read"};
    return ParseExporterFile(text.str(), path);
}

Result<std::vector<ConfiguredDevice>> LoadDeviceConfig(const std::string& path) {
    Result<ExporterFile> file = LoadExporterFile(path);
    if (!file) return file.TakeFailure();
    return std::move(file->devices);
}

Result<void> CheckConfiguredDevices(const std::vector<ConfiguredDevice>& devices) {
    std::set<std::string> uris;
    for (const auto& device : devices) {
        // insert reports false when the URI is already in the set. URIs are compared as exact
        // text.
        if (!uris.insert(device.uri).second)
            return Failure{"device " + device.uri + " is listed twice"};
        for (const auto& [name, value] : device.labels) {
            if (!IsLabelName(name))
                return Failure{"device " + device.uri + ": \"" + name +
                               "\" is not a label name ([a-zA-Z_][a-zA-Z0-9_]*, "
                               "not starting with __)"};
            if (ReservedLabels().count(name))
                return Failure{"device " + device.uri + ": label \"" + name +
                               "\" is one the exporter sets itself"};
        }
    }
    return {};
}

}  // namespace prninfo::cli
