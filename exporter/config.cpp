#include "config.h"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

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

bool IsLabelName(const std::string& name) {
    if (name.empty()) return false;
    auto first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_')) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_')) return false;
    return name.rfind("__", 0) != 0;
}

ConfiguredDevice ParseDevice(const json& entry, const std::string& where) {
    ConfiguredDevice device;
    if (entry.is_string()) {
        device.uri = entry.get<std::string>();
    } else if (entry.is_object()) {
        for (auto& [key, value] : entry.items())
            if (key != "uri" && key != "labels")
                throw std::runtime_error(where + ": unknown key \"" + key +
                                         "\" (a device has \"uri\" and \"labels\")");
        auto uri = entry.find("uri");
        if (uri == entry.end() || !uri->is_string())
            throw std::runtime_error(where + ": \"uri\" must be a string");
        device.uri = uri->get<std::string>();
        auto labels = entry.find("labels");
        if (labels != entry.end()) {
            if (!labels->is_object())
                throw std::runtime_error(where + ": \"labels\" must be an object of strings");
            for (auto& [name, value] : labels->items()) {
                if (!value.is_string())
                    throw std::runtime_error(where + ": label \"" + name + "\" must be a string");
                device.labels.emplace_back(name, value.get<std::string>());
            }
        }
    } else {
        throw std::runtime_error(where + ": a device is a URI string or an object with \"uri\"");
    }
    if (device.uri.empty()) throw std::runtime_error(where + ": empty URI");
    return device;
}

}  // namespace

std::vector<ConfiguredDevice> ParseDeviceConfig(const std::string& text,
                                                const std::string& origin) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        throw std::runtime_error(origin + ": not valid JSON: " + e.what());
    }
    const json* list = &document;
    if (document.is_object()) {
        for (auto& [key, value] : document.items())
            if (key != "devices")
                throw std::runtime_error(origin + ": unknown key \"" + key +
                                         "\" (the file holds \"devices\")");
        auto devices = document.find("devices");
        if (devices == document.end()) throw std::runtime_error(origin + ": no \"devices\" list");
        list = &*devices;
    }
    if (!list->is_array()) throw std::runtime_error(origin + ": \"devices\" must be a list");
    std::vector<ConfiguredDevice> devices;
    for (size_t i = 0; i < list->size(); ++i)
        devices.push_back(ParseDevice((*list)[i], origin + ": device " + std::to_string(i + 1)));
    try {
        CheckConfiguredDevices(devices);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(origin + ": " + e.what());
    }
    return devices;
}

std::vector<ConfiguredDevice> LoadDeviceConfig(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(path + ": cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) throw std::runtime_error(path + ": cannot be read");
    return ParseDeviceConfig(text.str(), path);
}

void CheckConfiguredDevices(const std::vector<ConfiguredDevice>& devices) {
    std::set<std::string> uris;
    for (const auto& device : devices) {
        if (!uris.insert(device.uri).second)
            throw std::runtime_error("device " + device.uri + " is listed twice");
        for (const auto& [name, value] : device.labels) {
            if (!IsLabelName(name))
                throw std::runtime_error("device " + device.uri + ": \"" + name +
                                         "\" is not a label name ([a-zA-Z_][a-zA-Z0-9_]*, "
                                         "not starting with __)");
            if (ReservedLabels().count(name))
                throw std::runtime_error("device " + device.uri + ": label \"" + name +
                                         "\" is one the exporter sets itself");
        }
    }
}

}  // namespace prninfo::cli
