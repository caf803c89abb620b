// SPDX-License-Identifier: Apache-2.0
// What the tool learns about one device in one visit: identity, configuration and wear
// counters, each part with the library's result code, collected over one port and one handle.
#ifndef PRNINFO_REPORT_DEVICE_REPORT_H
#define PRNINFO_REPORT_DEVICE_REPORT_H

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "counter_names.h"
#include "transport/answer_wait_port.h"
#include "transport/open_port.h"

namespace prninfo::cli {

// Code of a part that was not asked for (no library code is 0).
constexpr int32_t kNotRead = 0;

template <typename T>
struct Reading {
    T value{};
    int32_t code = kNotRead;
    bool ok() const { return code == RC_SUCCESS; }
};

struct Identity {
    Reading<std::string> name;  // from the port (the URI's name=, the device's model, ...)
    Reading<std::string> maker;
    Reading<std::string> serial;
    Reading<std::string> firmware;
    Reading<std::string> fonts;  // the additional fonts fitted
    Reading<int32_t> device_id;
};

struct PaperInfo {
    int32_t width_mm = 0;
    int32_t resolution_dpi = 0;
};

struct Configuration {
    int32_t dip_selector = 0;  // which of the two DIP-switch commands was asked
    Reading<std::array<uint16_t, 2>> dip_switches;
    Reading<std::array<uint32_t, 3>> status_flags;
    Reading<int32_t> numeric_info;
    Reading<std::array<uint32_t, 2>> flag_pair;
    Reading<uint32_t> single_flag;
    Reading<uint32_t> status_flag_4;
    Reading<PaperInfo> paper;
};

struct CounterReading {
    const CounterName* counter = nullptr;
    uint32_t current = 0;
    uint32_t cumulative = 0;
    int32_t code = kNotRead;
    bool ok() const { return code == RC_SUCCESS; }
};

// A part of the visit that failed: "information", "device_id", "paper", "line-feeds", ...
struct FailedPart {
    std::string part;
    int32_t code = kNotRead;
    bool not_tried = false;  // skipped: an earlier part had already lost the device
    bool missing = false;    // a counter asked for by name that the device does not have
};

struct DeviceReport {
    std::string uri;
    std::string transport;  // "tcp", "serial", "usblp", "sim"; the URI's scheme if not opened
    std::map<std::string, std::string> labels;  // extra metric labels chosen by the caller
    bool opened = false;
    std::string open_error;  // why the port could not be opened
    bool answered = false;   // the device sent something the library could read
    bool deadline_passed = false;
    Identity identity;
    Configuration configuration;
    // The counters the device has (or that failed for another reason than lacking them),
    // in the order of CounterNames().
    std::vector<CounterReading> counters;
    // Counters the device left unanswered while it answered the others: it does not have them.
    // Each with the code that showed it. (A reply without a number is a failed read.)
    std::vector<CounterReading> lacking;
    std::vector<FailedPart> failures;
    // Parts of identity and configuration the device gave no answer to while it answered the
    // others: not failures, the device does not seem to have them ("fonts", "paper", ...).
    std::vector<std::string> unanswered;
    std::chrono::duration<double> duration{0};  // from opening the port to closing it

    bool Unanswered(const std::string& part) const;
    // Skipped because the device had stopped answering.
    bool NotTried(const std::string& part) const;
};

// Which parts to collect, and how.
struct CollectOptions {
    // No port call waits past it; the parts not done by then fail fast.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    int32_t dip_selector = 0;
    // Silence after which a command is taken as one the device lacks, once it has answered
    // something; zero leaves every wait to the library (about 5 s a command).
    std::chrono::milliseconds answer_wait = transport::kDefaultAnswerWait;
    bool identity = true;  // identity and configuration: GetPrinterInformation, GetDeviceID
    bool counters = true;
    std::vector<const CounterName*> counter_selection;  // empty: every counter
    // Overall progress, 0 to 100, from the library's progress reports; on the collecting thread.
    std::function<void(int percent)> progress;
    // Wraps the opened port, e.g. in a tracing port; may be empty.
    std::function<std::unique_ptr<transport::Port>(std::unique_ptr<transport::Port>)> wrap_port;
};

// What a URI's transport is called before it is opened: its scheme, empty without one.
std::string UriScheme(const std::string& uri);

// Opens the URI, reads what the options ask over one handle, closes. Never throws.
DeviceReport CollectReport(const std::string& uri, const CollectOptions& options);

}  // namespace prninfo::cli

#endif
