// SPDX-License-Identifier: Apache-2.0
// The devices an exporter serves on /metrics and on its page, from --device and --config.
#ifndef PRNINFO_EXPORTER_CONFIG_H
#define PRNINFO_EXPORTER_CONFIG_H

#include <string>
#include <utility>
#include <vector>

#include "transport/result.h"

namespace prninfo::cli {

struct ConfiguredDevice {
    std::string uri;
    // Added to every series of the device (e.g. store, till), sorted by name.
    std::vector<std::pair<std::string, std::string>> labels;
};

// A configuration file is JSON:
//   {"devices": ["usblp:/dev/usb/lp0",
//                {"uri": "tcp://10.1.2.3", "labels": {"store": "0042", "till": "3"}}],
//    "warn": {"auto-cuts": 1500000}}
struct ExporterFile {
    std::vector<ConfiguredDevice> devices;
    std::vector<std::string> warn;  // as --warn takes them: COUNTER=N
};

// Fails naming the file and what is wrong.
Result<ExporterFile> LoadExporterFile(const std::string& path);
Result<ExporterFile> ParseExporterFile(const std::string& text, const std::string& origin);

// The devices of such a file.
Result<std::vector<ConfiguredDevice>> LoadDeviceConfig(const std::string& path);

// Parses the text of such a file; `origin` names it in messages.
Result<std::vector<ConfiguredDevice>> ParseDeviceConfig(const std::string& text,
                                                        const std::string& origin);

// Fails if a URI is listed twice (its series would collide) or a label name is not one
// Prometheus accepts or is one of the exporter's own.
Result<void> CheckConfiguredDevices(const std::vector<ConfiguredDevice>& devices);

}  // namespace prninfo::cli

#endif
