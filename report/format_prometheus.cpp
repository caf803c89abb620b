// SPDX-License-Identifier: Apache-2.0
#include "format_prometheus.h"

#include <cstdio>
#include <string>
#include <utility>

#include "text_escape.h"

namespace prninfo::cli {

namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;

// Label names the samples set themselves. A caller's label of the same name would appear twice in
// one sample, which Prometheus rejects, so a label newly passed to Sample belongs here too.
const char* const kReservedLabels[] = {"device",   "part",  "name",      "maker",    "serial",
                                       "firmware", "fonts", "device_id", "transport"};

// Accepts a letter or underscore followed by letters, digits or underscores: "site_2" passes,
// "2nd" does not. Names starting with two underscores are kept by Prometheus for its own use; a
// single "_" passes.
bool ValidLabelName(const std::string& name) {
    if (name.empty() || name.compare(0, 2, "__") == 0) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    for (const char* reserved : kReservedLabels) {
        if (name == reserved) return false;
    }
    return true;
}

// Up to nine significant digits without trailing zeros: 0.08 stays "0.08", where std::to_string
// would give "0.080000".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Collects one family at a time. Family points m_report at each report in turn and runs the
// callback, whose Sample calls add lines to m_pending; the header and lines are written after the
// last report. Sample may therefore be called only from within such a callback, as it reads
// m_report unchecked. The stream, reports and options are held by reference and must outlive the
// object.
class Exposition {
public:
    Exposition(std::ostream& out, const std::vector<DeviceReport>& reports,
               const PrometheusOptions& options)
        : m_out(out), m_reports(reports), m_options(options) {}

    // A family: HELP and TYPE, then what `samples` adds for each report; nothing at all when no
    // report has a sample.
    template <typename Samples>
    void Family(const std::string& name, const char* type, const std::string& help,
                Samples samples) {
        m_pending.clear();
        for (const DeviceReport& report : m_reports) {
            m_report = &report;
            samples(report);
        }
        // Whether the header is due is known only once every report has been visited, hence the
        // buffering.
        if (m_pending.empty()) return;
        m_out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
        for (const std::string& line : m_pending) m_out << name << line << '\n';
    }

    // Builds the part of the line after the family's name, which Family puts in front. Labels come
    // in the order device, the report's own, the call's: with the device label off and no extra
    // labels, a failed paper reading gives {part="paper"} -64.
    void Sample(const std::string& value, const Labels& labels = {}) {
        std::string line = "{";
        bool first = true;
        auto add = [&](const std::string& name, const std::string& text) {
            line += (first ? "" : ",") + name + "=\"" + PrometheusLabelValue(text) + '"';
            first = false;
        };
        if (m_options.device_label) add("device", m_report->uri);
        for (const auto& label : m_report->labels) {
            // A bad name costs only that label; the sample is still written.
            if (ValidLabelName(label.first)) add(label.first, label.second);
        }
        for (const auto& label : labels) add(label.first, label.second);
        line += "} " + value;
        // Still true when no label was added: the value then follows the name without empty
        // braces.
        if (first) line = " " + value;
        m_pending.push_back(std::move(line));
    }

private:
    std::ostream& m_out;
    const std::vector<DeviceReport>& m_reports;
    const PrometheusOptions& m_options;
    const DeviceReport* m_report = nullptr;
    std::vector<std::string> m_pending;
};

bool HasIdentity(const Identity& identity) {
    return identity.name.ok() || identity.maker.ok() || identity.serial.ok() ||
           identity.firmware.ok() || identity.fonts.ok() || identity.device_id.ok();
}

// Prometheus treats an empty label value like a missing label, so a failed reading needs no marker
// of its own.
std::string TextOf(const Reading<std::string>& reading) {
    return reading.ok() ? reading.value : std::string();
}

void WriteCounterFamilies(Exposition& exposition, const CounterName& counter,
                          const WarnLimits* limits) {
    // The outer lambda picks the value and returns the callback for Family. The flag is captured
    // by copy because the outer call has ended by the time the callback runs; the references hold,
    // since Family uses the callback before it returns.
    auto samples = [&counter, &exposition](bool cumulative) {
        return [&counter, &exposition, cumulative](const DeviceReport& report) {
            for (const CounterReading& reading : report.counters) {
                // Counters are matched by address, not by name or number, so readings must point
                // at the very entries CounterNames() hands out.
                if (reading.counter != &counter || !reading.ok()) continue;
                // std::to_string keeps every digit. Number would round large counts: 4294967295
                // would become 4.2949673e+09.
                exposition.Sample(
                    std::to_string(cumulative ? reading.cumulative : reading.current));
            }
        };
    };
    const std::string base = std::string("prninfo_") + counter.metric_name;
    exposition.Family(base + "_total", "counter",
                      std::string("Counter ") + std::to_string(counter.number) + ", " +
                          counter.words + ", since its last reset: a reset sets it back to 0.",
                      samples(false));
    exposition.Family(base + "_lifetime_total", "counter",
                      std::string("Counter ") + std::to_string(counter.number) + ", " +
                          counter.words + ", over the device's life: a reset leaves it as it is.",
                      samples(true));
    // Without limits, or without one for this counter, the gauge is left out altogether.
    const std::optional<uint64_t> limit = limits ? LimitOf(*limits, &counter) : std::nullopt;
    if (!limit) return;
    // Beside each device that has the counter, so that an alert compares the two as they are.
    exposition.Family(base + "_limit", "gauge",
                      std::string("Warn limit of ") + base + "_total (--warn " + counter.cli_name +
                          "=N): past it the part is due for service.",
                      [&](const DeviceReport& report) {
                          for (const CounterReading& reading : report.counters)
                              if (reading.counter == &counter && reading.ok())
                                  exposition.Sample(std::to_string(*limit));
                      });
}

}  // namespace

void WritePrometheus(std::ostream& out, const std::vector<DeviceReport>& reports,
                     const PrometheusOptions& options) {
    Exposition exposition(out, reports, options);
    exposition.Family("prninfo_up", "gauge",
                      "1 when the device was opened and answered, 0 when it did not.",
                      [&](const DeviceReport& report) {
                          // Both are needed: a port that opens but brings no readable answer
                          // counts as 0. This family and the next take a sample from every report,
                          // opened or not.
                          exposition.Sample(report.opened && report.answered ? "1" : "0");
                      });
    exposition.Family(
        "prninfo_scrape_duration_seconds", "gauge",
        "Seconds spent opening, reading and closing the device.",
        [&](const DeviceReport& report) { exposition.Sample(Number(report.duration.count())); });
    exposition.Family(
        "prninfo_device_info", "gauge",
        "Identity of the device as it reports it, in the labels; the value is always 1.",
        [&](const DeviceReport& report) {
            const Identity& identity = report.identity;
            // One successful reading is enough for a sample. With none, the constant 1 would stand
            // beside nothing but empty identity labels.
            if (!HasIdentity(identity)) return;
            exposition.Sample(
                "1", {{"name", TextOf(identity.name)},
                      {"maker", TextOf(identity.maker)},
                      {"serial", TextOf(identity.serial)},
                      {"firmware", TextOf(identity.firmware)},
                      {"fonts", TextOf(identity.fonts)},
                      {"device_id",
                       identity.device_id.ok() ? std::to_string(identity.device_id.value) : ""},
                      {"transport", report.transport}});
        });
    // The loop variable must stay a reference: a copy would have another address and match no
    // reading in WriteCounterFamilies.
    for (const CounterName& counter : CounterNames())
        WriteCounterFamilies(exposition, counter, options.limits);
    exposition.Family("prninfo_paper_width_meters", "gauge",
                      "Width of the paper the device takes, in meters (0.08 for 80 mm paper).",
                      [&](const DeviceReport& report) {
                          const auto& paper = report.configuration.paper;
                          // Dividing by 1000.0 keeps the fraction: 80 gives 0.08, where integer
                          // division would give 0.
                          if (paper.ok()) exposition.Sample(Number(paper.value.width_mm / 1000.0));
                      });
    exposition.Family("prninfo_resolution_dpi", "gauge", "Print resolution in dots per inch.",
                      [&](const DeviceReport& report) {
                          const auto& paper = report.configuration.paper;
                          if (paper.ok()) {
                              exposition.Sample(std::to_string(paper.value.resolution_dpi));
                          }
                      });
    exposition.Family(
        "prninfo_result_code", "gauge",
        "Result code of a part of the visit that failed (for example -64: no answer).",
        [&](const DeviceReport& report) {
            // A device may have several failures; the part label keeps their samples apart as
            // separate series. Parts that were not tried or are missing are included with their
            // codes.
            for (const FailedPart& failure : report.failures) {
                exposition.Sample(std::to_string(failure.code), {{"part", failure.part}});
            }
        });
}

}  // namespace prninfo::cli
