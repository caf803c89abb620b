// SPDX-License-Identifier: Apache-2.0
#include "format_table.h"

#include <cstdio>
#include <sstream>

#include "device_advice.h"
#include "report/result_code_names.h"
#include "report/text_escape.h"

namespace prninfo::cli {

namespace {

// The longest label in InfoTable, "Additional fonts", has 16 characters, which leaves two spaces
// before its value.
constexpr int kLabelWidth = 18;

std::string Hex16(uint16_t value) {
    // Four hex digits, the prefix and the terminator take 7 bytes, so any 16-bit value fits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Collects the lines of a table in call order. It keeps a reference to the report, which must
// outlive it, and holds back the labels of skipped parts until AddNotRead, so that call belongs
// after the last Add.
class Rows {
public:
    explicit Rows(const DeviceReport& report) : m_report(report) {}

    void Add(const char* label, const std::string& value) {
        char head[64];
        std::snprintf(head, sizeof head, "%-*s", kLabelWidth, label);
        m_out << head << value << '\n';
    }

    template <typename T, typename Show>
    void Add(const char* label, const char* part, const Reading<T>& reading, Show show) {
        // The order of these tests matters: a part that was not read leaves no row, and a value
        // that was read wins over whatever the report's failures say about its part. Only then is
        // the failure sorted into skipped, unanswered or failed with its code.
        if (reading.code == kNotRead) return;
        if (reading.ok()) {
            Add(label, show(reading.value));
        } else if (m_report.NotTried(part)) {
            // No row yet: one stop can skip many parts for the same reason, which is then given
            // once.
            m_not_read.push_back(label);
        } else if (m_report.Unanswered(part)) {
            Add(label, "(no answer: the device does not seem to have it)");
        } else {
            Add(label, "failed: " + FailureText(reading.code));
        }
    }

    // The parts skipped once the visit had stopped, on one line rather than one each.
    void AddNotRead() {
        if (m_not_read.empty()) return;
        std::string labels;
        for (const std::string& label : m_not_read) labels += (labels.empty() ? "" : ", ") + label;
        Add("Not read", labels + "; " + StopReason(m_report));
    }

    std::string str() const { return m_out.str(); }

private:
    const DeviceReport& m_report;
    std::ostringstream m_out;
    std::vector<std::string> m_not_read;
};

std::string Text(const std::string& value) {
    return TerminalText(value);
}

std::string Flags(const uint32_t* flags, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(flags[i]);
    return text;
}

}  // namespace

std::string StopReason(const DeviceReport& report) {
    // The first part marked as not tried supplies the reason for them all; failures of parts that
    // were tried are passed over.
    for (const FailedPart& failure : report.failures) {
        if (failure.not_tried) {
            return StopWords(failure.code, report.answered, report.deadline_passed) + " " +
                   CodeInParentheses(failure.code);
        }
    }
    return "not asked";
}

std::string CodeInParentheses(int32_t code) {
    return "(" + std::to_string(code) + " " + ResultCodeName(code) + ")";
}

std::string FailureText(int32_t code) {
    return std::string(ResultCodeMeaning(code)) + " " + CodeInParentheses(code);
}

std::string DeviceHeading(const DeviceReport& report) {
    std::string heading = TerminalText(report.uri);
    if (!report.transport.empty()) heading += " (" + TerminalText(report.transport) + ")";
    return heading;
}

std::string InfoTable(const DeviceReport& report) {
    Rows rows(report);
    const Identity& id = report.identity;
    const Configuration& cf = report.configuration;
    rows.Add("Device", DeviceHeading(report));
    // The hint takes the place of the name row: with kNotRead the Add below returns without
    // writing, so exactly one of the two appears.
    if (id.name.code == kNotRead) {
        rows.Add("Printer name", "(the port offers none; name= in the URI sets one)");
    }
    rows.Add("Printer name", "name", id.name, Text);
    rows.Add("Maker", "maker", id.maker, Text);
    rows.Add("Serial number", "serial", id.serial, Text);
    rows.Add("Firmware", "firmware", id.firmware, Text);
    rows.Add("Additional fonts", "fonts", id.fonts, Text);
    rows.Add("Device ID", "device_id", id.device_id, [](int32_t v) { return std::to_string(v); });
    // The lambda captures by reference to reach the selector, which is stored beside the switches
    // rather than in the reading.
    rows.Add("DIP switches", "dip_switches", cf.dip_switches,
             [&](const std::array<uint16_t, 2>& v) {
                 return Hex16(v[0]) + " " + Hex16(v[1]) + " (selector " +
                        std::to_string(cf.dip_selector) + ")";
             });
    rows.Add("Status flags", "status_flags", cf.status_flags,
             [](const std::array<uint32_t, 3>& v) { return Flags(v.data(), v.size()); });
    rows.Add("Number", "numeric_info", cf.numeric_info,
             [](int32_t v) { return std::to_string(v); });
    rows.Add("Flag pair", "flag_pair", cf.flag_pair,
             [](const std::array<uint32_t, 2>& v) { return Flags(v.data(), v.size()); });
    rows.Add("Single flag", "single_flag", cf.single_flag,
             [](uint32_t v) { return std::to_string(v); });
    rows.Add("Status flag 4", "status_flag_4", cf.status_flag_4,
             [](uint32_t v) { return std::to_string(v); });
    // Width and resolution come from one reading, so both rows share its fate: if the part was
    // skipped, both labels are listed under "Not read".
    rows.Add("Paper width", "paper", cf.paper,
             [](const PaperInfo& v) { return std::to_string(v.width_mm) + " mm"; });
    rows.Add("Resolution", "paper", cf.paper,
             [](const PaperInfo& v) { return std::to_string(v.resolution_dpi) + " dpi"; });
    rows.AddNotRead();
    return rows.str();
}

std::string CountersTable(const DeviceReport& report, const WarnLimits& limits) {
    std::ostringstream out;
    char line[256];
    // These widths must match the row formats below, or the numbers no longer line up with their
    // headings.
    std::snprintf(line, sizeof line, "%-26s %12s %12s\n", "Counter", "Current", "Cumulative");
    out << line;
    for (const CounterReading& reading : report.counters) {
        const std::string name = std::string(reading.counter->words);
        if (!reading.ok()) {
            std::snprintf(line, sizeof line, "%-26s failed: %s\n", name.c_str(),
                          FailureText(reading.code).c_str());
        } else {
            std::string note;
            if (OverLimit(limits, reading)) {
                // The dereference needs OverLimit to hold only for counters that have a limit.
                note = "  beyond limit " + std::to_string(*LimitOf(limits, reading.counter));
            }
            std::snprintf(line, sizeof line, "%-26s %12u %12u%s\n", name.c_str(), reading.current,
                          reading.cumulative, note.c_str());
        }
        out << line;
    }
    // Counters the device lacks are listed after those that were read, whatever their order in the
    // report.
    for (const FailedPart& failure : report.failures) {
        const CounterName* counter = FindCounter(failure.part);
        // The failures also name parts that are not counters; a null lookup passes over those.
        if (failure.missing && counter != nullptr) {
            std::snprintf(line, sizeof line, "%-26s (the device does not have it)\n",
                          counter->words);
            out << line;
        }
    }
    for (const FailedPart& failure : report.failures) {
        // The part "counters" stands for the rest of the list, cut short by a stop. "Further" is
        // used once at least one counter was read or found lacking, since some lines then stand
        // above.
        if (failure.part == "counters") {
            out << (report.counters.empty() && report.lacking.empty()
                        ? "Not read: "
                        : "Further counters not read: ")
                << StopReason(report) << "\n";
        }
    }
    // Needs both lists empty, as any failure may already have explained the missing counters
    // above.
    if (report.counters.empty() && report.failures.empty())
        out << "(the device has none of them)\n";
    return out.str();
}

}  // namespace prninfo::cli
