// SPDX-License-Identifier: Apache-2.0
#include "page.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "report/counter_names.h"
#include "report/result_code_names.h"
#include "report/text_escape.h"

namespace prninfo::cli {
namespace {

// Class names here must match those written by the functions below. The level "ok" from Bar has no
// rule of its own: it keeps the green of .fill.
const char kStyle[] = R"(
body { font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.4em; margin: 0 0 .2em; }
header p { margin: 0 0 1em; color: #555; }
table.devices { border-collapse: collapse; width: 100%; background: #fff; }
table.devices > thead th { text-align: left; background: #eee; }
table.devices > * > tr > * { border: 1px solid #ccc; padding: .4em .6em; vertical-align: top; }
tr.down { background: #fff4f4; }
.where { min-width: 16em; } .paper { white-space: nowrap; }
.label { display: inline-block; margin: .2em .3em 0 0; padding: 0 .4em; border-radius: .3em;
         background: #eef1f6; color: #333; font-size: .9em; }
.state { white-space: nowrap; display: inline-block; padding: 0 .5em; border-radius: .6em; font-weight: 600; }
.up .state { background: #d8f3dc; color: #1b5e20; }
.down .state { background: #ffd6d6; color: #8b0000; }
code { font-size: .9em; overflow-wrap: anywhere; }
dl { margin: 0; display: grid; grid-template-columns: auto 1fr; gap: 0 .8em; }
dt { color: #666; } dd { margin: 0; }
table.counters { border-collapse: collapse; }
table.counters td, table.counters th { padding: .1em .5em; text-align: right; white-space: nowrap;
                                       font-variant-numeric: tabular-nums; }
table.counters th { text-align: left; font-weight: normal; color: #444; }
.bar { display: inline-block; width: 7em; height: .8em; background: #e6e6e6; border-radius: .4em;
       overflow: hidden; vertical-align: middle; }
.fill { display: block; height: 100%; background: #4caf50; }
.fill.near { background: #f0a500; } .fill.past { background: #d32f2f; }
table.counters td.meter { text-align: left; }
.limit { color: #555; font-size: .9em; }
.failed { color: #8b0000; }
.detail { color: #666; font-size: .9em; }
.age { color: #555; font-size: .9em; }
)";

// Escapes text for element content and for attributes in either kind of quote. Apply it once: a
// second pass would turn "&amp;" into "&amp;amp;". Bytes of UTF-8 sequences pass unchanged, as
// none of them equals an ASCII character.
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

// Digits in groups of three, split by a narrow no-break space: 23 575 464.
std::string Grouped(uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits left are a multiple of three. For 1234567 that
        // is at i = 1 with 6 left and i = 4 with 3 left; the test for i > 0 keeps one from leading
        // "123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += "\xe2\x80\xaf";
        out += digits[i];
    }
    return out;
}

std::string Seconds(std::chrono::duration<double> took) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", took.count());
    return text;
}

// The number stands beside the name and meaning, so that a code can be looked up even if its name
// says little.
std::string Code(int32_t code) {
    return Html(ResultCodeName(code)) + " (" + std::to_string(code) + ": " +
           Html(ResultCodeMeaning(code)) + ")";
}

// Only what was read: a part that failed is listed with the device's failures.
void IdentityRow(std::ostream& out, const char* label, const Reading<std::string>& reading) {
    if (!reading.ok()) return;
    out << "<dt>" << label << "</dt><dd>" << PageText(reading.value) << "</dd>";
}

// Draws how much of a warning limit is used. With a limit of 1000, 799 is "ok", 800 to 1000 is
// "near", and from 1001 on it is "past".
void Bar(std::ostream& out, uint32_t current, uint64_t limit) {
    const bool past = current > limit;
    // A limit of 0 must not be divided by: a count of 0 gives an empty bar, anything above it a
    // full one.
    const double share = limit == 0 ? (past ? 1.0 : 0.0) : static_cast<double>(current) / limit;
    const char* level = past ? "past" : share >= 0.8 ? "near" : "ok";
    char width[16];
    // Capped at 100, so 1500 of 1000 fills the bar without running over; the class and the word
    // "past" tell the difference.
    std::snprintf(width, sizeof width, "%.1f", std::min(share, 1.0) * 100);
    out << "<td class=\"meter\"><span class=\"bar\"><span class=\"fill " << level
        << "\" style=\"width:" << width << "%\"></span></span> <span class=\"limit\">"
        << (past ? "past " : "of ") << Grouped(limit) << "</span></td>";
}

void Counters(std::ostream& out, const DeviceReport& report, const PageContext& context) {
    // No table at all, rather than a heading without rows.
    if (report.counters.empty()) return;
    out << "<table class=\"counters\"><tr><th></th><th>since reset</th><th>lifetime</th>"
           "<th></th></tr>";
    for (const CounterReading& reading : report.counters) {
        // A reading without its counter has no words to show and no limit to look up.
        if (!reading.counter) continue;
        out << "<tr><th>" << Html(reading.counter->words) << "</th>";
        if (!reading.ok()) {
            // Spans the three columns after the name, so that the table keeps its shape.
            out << "<td colspan=\"3\" class=\"failed\">" << Code(reading.code) << "</td></tr>";
            continue;
        }
        out << "<td>" << Grouped(reading.current) << "</td><td>" << Grouped(reading.cumulative)
            << "</td>";
        if (auto limit = LimitOf(context.warn, reading.counter))
            Bar(out, reading.current, *limit);
        else
            out << "<td></td>";
        out << "</tr>";
    }
    out << "</table>";
}

// What went wrong, first in words, then the library's codes for each part that failed.
void Failures(std::ostream& out, const DeviceReport& report) {
    // A device that was never opened has no parts to list, so its open error is all there is.
    if (!report.opened) {
        out << "<p class=\"failed\">" << PageText(report.open_error) << "</p>";
        return;
    }
    // Parts that were not tried are gathered into one list, such as "a, b", for the deadline line
    // below; they have no code of their own worth a row.
    std::string not_read;
    for (const FailedPart& failure : report.failures)
        if (failure.not_tried) not_read += (not_read.empty() ? "" : ", ") + failure.part;
    if (!report.answered) {
        out << "<div class=\"failed\">no answer"
            << (report.deadline_passed ? " within its deadline of " + Seconds(report.duration)
                                       : std::string())
            << "</div>";
    } else if (report.deadline_passed) {
        // Some parts were read before time ran out, so this names the time spent and what is
        // missing, as in "stopped at its deadline, after 5.0 s; not read: a, b".
        out << "<div class=\"failed\">stopped at its deadline, after " << Seconds(report.duration)
            << (not_read.empty() ? std::string() : "; not read: " + Html(not_read)) << "</div>";
    }
    // Silent until its deadline: every code after that is the deadline's, not the device's.
    if (!report.answered && report.deadline_passed) return;
    for (const FailedPart& failure : report.failures) {
        if (failure.not_tried) continue;
        // When the device gave no answer, the line above already says so in the failure colour,
        // and the codes follow as grey detail.
        out << "<div class=\"" << (report.answered ? "failed" : "detail") << "\">"
            << Html(failure.part) << ": " << Code(failure.code) << "</div>";
    }
}

// The URI, allowed to break before its options.
std::string UriText(const std::string& uri) {
    std::string out;
    for (char c : PageText(uri)) {
        // Works on escaped text, since a <wbr> added earlier would itself be escaped. An escaped
        // character starts with '&', so the break falls before it and never inside: "a?b&c"
        // becomes "a<wbr>?b<wbr>&amp;c".
        if (c == '?' || c == '&') out += "<wbr>";
        out += c;
    }
    return out;
}

const char* State(const DeviceReading& reading) {
    const DeviceReport& report = reading.report;
    // Must come first: without an attempt, the report's flags say nothing about the device yet.
    if (!reading.times.last_attempt) return "not polled yet";
    if (report.opened) return report.answered ? "answered" : "did not answer";
    return report.deadline_passed ? "not read in time" : "could not open";
}

// "12 s", "5 min", "3 h", "2 d": enough to tell a fresh reading from a stale one.
std::string Age(WallClock::duration age) {
    // A reading stamped later than now, as after the clock was set back, shows as "0 s" instead of
    // a negative age.
    const auto seconds =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(age).count());
    // Each unit holds until two of the next are full, so that rounding down never hides half the
    // age: 119 is "119 s", 120 is "2 min", 7199 is "119 min" and 7200 is "2 h".
    if (seconds < 120) return std::to_string(seconds) + " s";
    if (seconds < 7200) return std::to_string(seconds / 60) + " min";
    if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h";
    return std::to_string(seconds / 86400) + " d";
}

// When it was last read, and last tried if that did not answer.
void Ages(std::ostream& out, const PollTimes& times, const PageContext& context) {
    // State already says "not polled yet".
    if (!times.last_attempt) return;
    out << "<span class=\"age\">";
    if (times.last_success)
        out << "read " << Age(context.now - *times.last_success) << " ago";
    else
        out << "never read";
    // The two times are equal after a successful poll, and one is enough. They differ after a
    // failed one, also when there was no success at all: "never read, last tried 30 s ago".
    if (times.last_attempt != times.last_success)
        out << ", last tried " << Age(context.now - *times.last_attempt) << " ago";
    out << "</span><br>";
}

// Writes one table row. Its four cells are written even when empty, to stay under their headings.
void DeviceRow(std::ostream& out, const DeviceReading& reading, const PageContext& context) {
    const DeviceReport& report = reading.report;
    // The row's class colours both the row and the state label, so the two cannot disagree.
    const bool up = Answered(report);
    out << "<tr class=\"device " << (up ? "up" : "down")
        << "\"><td class=\"where\"><span class=\"state\">" << State(reading) << "</span><br>";
    Ages(out, reading.times, context);
    out << "<code>" << UriText(report.uri) << "</code><br>";
    // Label values get the same treatment as text read from a device, while names are just escaped
    // for HTML.
    for (const auto& [name, value] : report.labels)
        out << "<span class=\"label\">" << Html(name) << "=" << PageText(value) << "</span>";
    out << "</td><td><dl>";
    const Identity& identity = report.identity;
    IdentityRow(out, "name", identity.name);
    IdentityRow(out, "maker", identity.maker);
    IdentityRow(out, "serial", identity.serial);
    IdentityRow(out, "firmware", identity.firmware);
    IdentityRow(out, "fonts", identity.fonts);
    out << "</dl></td><td class=\"paper\">";
    const auto& paper = report.configuration.paper;
    if (paper.ok())
        out << paper.value.width_mm << " mm<br>" << paper.value.resolution_dpi << " dpi";
    out << "</td><td>";
    // Counters and failures share the last cell, so a partly read device shows what it gave and,
    // below that, what it did not.
    Counters(out, report, context);
    Failures(out, report);
    out << "</td></tr>\n";
}

}  // namespace

std::string PageText(const std::string& text) {
    // The HTML escaping comes last, so that it also covers whatever TerminalText puts into the
    // text.
    return Html(TerminalText(text));
}

// Builds the whole page in memory from readings already taken; nothing is polled here. The
// pointers in readings must not be null, as they are followed unchecked.
std::string RenderStatusPage(const Readings& readings, const PageContext& context) {
    // The same test that marks a row as up, so the count in the header agrees with the table.
    const auto answered = std::count_if(readings.begin(), readings.end(), [](const auto& reading) {
        return Answered(reading->report);
    });
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<title>prninfo exporter</title><style>"
        << kStyle << "</style></head>\n<body><header><h1>prninfo exporter</h1><p>version "
        << Html(context.version)
        << " · <a href=\"/metrics\">/metrics</a> · /probe?target=URI for one device · "
        << readings.size() << " devices, " << answered
        << " answered their last poll</p></header>\n";
    // Without devices the page says how to add one, in place of an empty table.
    if (readings.empty()) {
        out << "<p>No devices configured: start the exporter with --device URI or --config FILE, "
               "or let Prometheus ask /probe?target=URI.</p>";
    } else {
        out << "<table class=\"devices\"><thead><tr><th>device</th><th>identity</th>"
               "<th>paper</th><th>counters</th></tr></thead><tbody>\n";
        for (const auto& reading : readings) DeviceRow(out, *reading, context);
        out << "</tbody></table>";
    }
    out << "</body></html>\n";
    return out.str();
}

}  // namespace prninfo::cli
