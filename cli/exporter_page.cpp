/*
 * Renders device reports as one HTML page with its style sheet built in. RenderStatusPage writes
 * the head and a summary, then has DeviceRow write one table row per report, whose helpers append
 * to the same stream, so the order of the calls is the order on the page. Text read from a device
 * goes through PageText before it is written. Failed parts are left out of the identity and paper
 * cells and listed together under the counters.
 */
#include "exporter_page.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "counter_names.h"
#include "result_code_names.h"
#include "text_escape.h"

namespace prninfo::cli {
namespace {

// The class names must match the strings written below: "up" and "down" by DeviceRow, "near" and
// "past" by Bar. The level "ok" has no rule of its own and keeps the plain fill colour.
const char kStyle[] = R"(
body { font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.4em; margin: 0 0 .2em; }
header p { margin: 0 0 1em; color: #555; }
table.devices { border-collapse: collapse; width: 100%; background: #fff; }
table.devices > thead th { text-align: left; background: #eee; }
table.devices > * > tr > * { border: 1px solid #ccc; padding: .4em .6em; vertical-align: top; }
tr.down { background: #fff4f4; }
.where { min-width: 13em; } .paper { white-space: nowrap; }
.state { white-space: nowrap; display: inline-block; padding: 0 .5em; border-radius: .6em; font-weight: 600; }
.up .state { background: #d8f3dc; color: #1b5e20; }
.down .state { background: #ffd6d6; color: #8b0000; }
code { font-size: .9em; word-break: break-all; }
dl { margin: 0; display: grid; grid-template-columns: auto 1fr; gap: 0 .8em; }
dt { color: #666; } dd { margin: 0; }
table.counters { border-collapse: collapse; }
table.counters td, table.counters th { padding: .1em .5em; text-align: right; white-space: nowrap; }
table.counters th { text-align: left; font-weight: normal; color: #444; }
.bar { display: inline-block; width: 7em; height: .8em; background: #e6e6e6; border-radius: .4em;
       overflow: hidden; vertical-align: middle; }
.fill { display: block; height: 100%; background: #4caf50; }
.fill.near { background: #f0a500; } .fill.past { background: #d32f2f; }
table.counters td.meter { text-align: left; }
.limit { color: #555; font-size: .9em; }
.failed { color: #8b0000; }
)";

// Escapes both kinds of quotes, so the result also fits inside an attribute value. The input is
// walked once and the output never reread, so an ampersand written here is not escaped again.
// Bytes outside ASCII pass through unchanged, which leaves UTF-8 intact.
std::string Html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Gives the name, then the number and the meaning in brackets, as in RC_ERR_NO_RESPONSE (-64:
// ...). The result is already escaped and must not go through Html again.
std::string Code(int32_t code) {
    return Html(ResultCodeName(code)) + " (" + std::to_string(code) + ": " +
           Html(ResultCodeMeaning(code)) + ")";
}

// Only what was read: a part that failed is listed with the device's failures.
void IdentityRow(std::ostream& out, const char* label, const Reading<std::string>& reading) {
    if (!reading.ok()) return;
    out << "<dt>" << label << "</dt><dd>" << PageText(reading.value) << "</dd>";
}

// For 850 of 1000 the share is 0.85: level "near", width 85.0. For 1200 of 1000 the level is
// "past" and the width stops at 100.0. Exactly 1000 is still "near", since only a count above the
// limit is past it.
void Bar(std::ostream& out, uint32_t current, uint64_t limit) {
    const bool past = current > limit;
    // A limit of 0 would divide by zero, so it is settled by hand: a count of 0 gives an empty
    // bar, any higher count a full one.
    const double share = limit == 0 ? (past ? 1.0 : 0.0) : static_cast<double>(current) / limit;
    const char* level = past ? "past" : share >= 0.8 ? "near" : "ok";
    char width[16];
    // The share is capped at 1 first, so the text is at most "100.0" and fits the buffer.
    std::snprintf(width, sizeof width, "%.1f", std::min(share, 1.0) * 100);
    out << "<td class=\"meter\"><span class=\"bar\"><span class=\"fill " << level
        << "\" style=\"width:" << width << "%\"></span></span> <span class=\"limit\">"
        << (past ? "past " : "of ") << limit << "</span></td>";
}

void Counters(std::ostream& out, const DeviceReport& report, const PageContext& context) {
    // Without readings not even the heading row is written, and the cell stays empty.
    if (report.counters.empty()) return;
    out << "<table class=\"counters\"><tr><th></th><th>since reset</th><th>lifetime</th>"
           "<th></th></tr>";
    for (const CounterReading& reading : report.counters) {
        // The row takes its words from the counter's entry, so a reading without one has nothing
        // to be called.
        if (!reading.counter) continue;
        out << "<tr><th>" << Html(reading.counter->words) << "</th>";
        if (!reading.ok()) {
            // Spans the three columns after the name, so a failed row is as wide as the others.
            out << "<td colspan=\"3\" class=\"failed\">" << Code(reading.code) << "</td></tr>";
            continue;
        }
        out << "<td>" << reading.current << "</td><td>" << reading.cumulative << "</td>";
        // The limit is held against the value since the last reset, not the lifetime one. A
        // counter without a limit gets an empty cell to keep the row at four columns.
        if (auto limit = LimitOf(context.warn, reading.counter))
            Bar(out, reading.current, *limit);
        else
            out << "<td></td>";
        out << "</tr>";
    }
    out << "</table>";
}

void Failures(std::ostream& out, const DeviceReport& report) {
    // A device that did not open shows its open error alone; the deadline note and the list of
    // parts are not reached.
    if (!report.opened) {
        out << "<p class=\"failed\">" << PageText(report.open_error) << "</p>";
        return;
    }
    // Written before the parts, so the failures that follow are read as the effect of running out
    // of time.
    if (report.deadline_passed) {
        char took[32];
        std::snprintf(took, sizeof took, "%.1f", report.duration.count());
        out << "<div class=\"failed\">stopped at its deadline, after " << took
            << " s: what was not read by then failed</div>";
    }
    for (const FailedPart& failure : report.failures) {
        // Parts skipped after the link was lost would only repeat its code. The part that lost it
        // was tried and is listed.
        if (failure.not_tried) continue;
        out << "<div class=\"failed\">" << Html(failure.part) << ": " << Code(failure.code)
            << "</div>";
    }
}

void DeviceRow(std::ostream& out, const DeviceReport& report, const PageContext& context) {
    // An open port is not enough: a device that opened but never replied is marked down, with the
    // state "did not answer".
    const bool up = report.opened && report.answered;
    const char* state = up ? "answered" : report.opened ? "did not answer" : "could not open";
    out << "<tr class=\"device " << (up ? "up" : "down")
        << "\"><td class=\"where\"><span class=\"state\">" << state << "</span><br><code>"
        << PageText(report.uri) << "</code>";
    for (const auto& [name, value] : report.labels)
        out << "<br>" << Html(name) << "=" << PageText(value);
    out << "</td><td><dl>";
    const Identity& identity = report.identity;
    IdentityRow(out, "name", identity.name);
    IdentityRow(out, "maker", identity.maker);
    IdentityRow(out, "serial", identity.serial);
    IdentityRow(out, "firmware", identity.firmware);
    IdentityRow(out, "fonts", identity.fonts);
    out << "</dl></td><td class=\"paper\">";
    const auto& paper = report.configuration.paper;
    // The cell is written even without a reading, to keep the columns under their headings. A
    // failed read is shown by Failures instead.
    if (paper.ok())
        out << paper.value.width_mm << " mm<br>" << paper.value.resolution_dpi << " dpi";
    out << "</td><td>";
    Counters(out, report, context);
    Failures(out, report);
    out << "</td></tr>\n";
}

}  // namespace

// Html comes last so that whatever TerminalText puts out is escaped as well.
std::string PageText(const std::string& text) {
    return Html(TerminalText(text));
}

std::string RenderStatusPage(const std::vector<DeviceReport>& reports, const PageContext& context) {
    // The same test as in DeviceRow, so the number in the summary agrees with the rows marked up.
    // The two must change together.
    const auto answered = std::count_if(reports.begin(), reports.end(), [](const auto& report) {
        return report.opened && report.answered;
    });
    char took[32];
    std::snprintf(took, sizeof took, "%.2f", context.took.count());
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<title>prninfo exporter</title><style>"
        << kStyle << "</style></head>\n<body><header><h1>prninfo exporter</h1><p>version "
        << Html(context.version)
        << " · <a href=\"/metrics\">/metrics</a> · /probe?target=URI for one device · "
        << reports.size() << " devices, " << answered << " answered, read in " << took
        << " s</p></header>\n";
    // With nothing configured the page explains how to name a device instead of showing an empty
    // table.
    if (reports.empty()) {
        out << "<p>No devices configured: start the exporter with --device URI or --config FILE, "
               "or let Prometheus ask /probe?target=URI.</p>";
    } else {
        out << "<table class=\"devices\"><thead><tr><th>device</th><th>identity</th>"
               "<th>paper</th><th>counters</th></tr></thead><tbody>\n";
        // The row's four cells must follow the order of the headings just written: device,
        // identity, paper, counters.
        for (const DeviceReport& report : reports) DeviceRow(out, report, context);
        out << "</tbody></table>";
    }
    out << "</body></html>\n";
    return out.str();
}

}  // namespace prninfo::cli
