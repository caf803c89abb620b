// SPDX-License-Identifier: Apache-2.0
#include "report/format_prometheus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "report/text_escape.h"

namespace prninfo::cli {
namespace {

// Renders hand-built device reports as Prometheus text and checks the result line by line. Three
// builders supply a device that answered, one that opened but stayed silent and one that never
// opened; Exposition turns any list of them into a string. The tests search that string for exact
// samples and for texts that must be absent. Outside Windows the same output also goes through
// promtool, and a deliberately broken sample shows that the tool does reject bad input.
CounterReading Counter(const char* name, uint32_t current, uint32_t cumulative,
                       int32_t code = RC_SUCCESS) {
    return {FindCounter(name), current, cumulative, code};
}

// A device that answered everything, with texts a hostile printer might send.
DeviceReport AnsweringDevice() {
    DeviceReport report;
    // The quotes in the URI have to come out escaped in the device label.
    report.uri = "tcp://127.0.0.1:9100?name=front \"desk\"";
    report.transport = "tcp";
    report.opened = report.answered = true;
    // Only the first label may appear: its backslash and newline get escaped. A hyphen is not
    // allowed in a label name, and a second device label would clash with the one taken from the
    // URI.
    report.labels = {{"store", "Nord\\\n1"}, {"bad-name", "x"}, {"device", "spoofed"}};
    // Quotes, a backslash, a newline and an escape byte. The escape byte comes out as the text
    // \x1B, whose own backslash is then doubled for the label.
    report.identity.name = {"TM \"80\"\\\n\x1B[31m", RC_SUCCESS};
    // Not valid UTF-8: FF never occurs in it, and C3 starts a two-byte sequence that ends here.
    report.identity.maker = {"Maker\xFF\xC3", RC_SUCCESS};
    report.identity.serial = {"SN123", RC_SUCCESS};
    report.identity.firmware = {"1.02", RC_SUCCESS};
    // An empty answer with a success code is still an answer, so the label is written as fonts="".
    report.identity.fonts = {"", RC_SUCCESS};
    report.identity.device_id = {32, RC_SUCCESS};
    report.configuration.paper = {{80, 203}, RC_SUCCESS};
    // The last counter's zeros would pass for a real reading; its result code alone tells that it
    // failed.
    report.counters = {Counter("line-feeds", 48211, 144644), Counter("auto-cuts", 3107, 9332),
                       Counter("active-time", 0, 0, RC_ERR_PORT_IO)};
    report.failures = {{"active-time", RC_ERR_PORT_IO, false}};
    report.duration = std::chrono::milliseconds(250);
    return report;
}

// Opened but never marked as answered, so it yields prninfo_up 0 and its failure codes, and no
// identity sample.
DeviceReport SilentDevice() {
    DeviceReport report;
    report.uri = "tcp://127.0.0.1:9";
    report.transport = "tcp";
    report.opened = true;
    report.failures = {{"information", RC_ERR_NO_RESPONSE, false},
                       {"counters", RC_ERR_NO_RESPONSE, true}};
    return report;
}

// Has only the reason the port did not open, and must still appear with prninfo_up 0 so that the
// outage is visible.
DeviceReport UnopenedDevice() {
    DeviceReport report;
    report.uri = "serial:/dev/ttyS9";
    report.transport = "serial";
    report.open_error = "no such device";
    return report;
}

std::string Exposition(const std::vector<DeviceReport>& reports, PrometheusOptions options = {}) {
    std::ostringstream out;
    WritePrometheus(out, reports, options);
    return out.str();
}

TEST(FormatPrometheus, SamplesOfEveryDeviceUnderOneHeaderPerFamily) {
    // All three go into one exposition, since a header repeated for each device would show only
    // with several.
    const std::string text = Exposition({AnsweringDevice(), SilentDevice(), UnopenedDevice()});
    std::istringstream lines(text);
    std::map<std::string, int> helps;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 7, "# HELP ") == 0) {
            // The name starts at offset 7, after "# HELP ". For "# HELP prninfo_up ..." the next
            // space is at 17, and 17 - 7 gives the 10 characters of prninfo_up.
            ++helps[line.substr(7, line.find(' ', 7) - 7)];
        } else if (line.compare(0, 7, "# TYPE ") != 0) {
            // Whatever the printer sent, every line is a whole sample.
            EXPECT_EQ(line.compare(0, 8, "prninfo_"), 0) << line;
        }
    }
    for (const auto& help : helps) EXPECT_EQ(help.second, 1) << help.first;

    const std::string device = "device=\"tcp://127.0.0.1:9100?name=front \\\"desk\\\"\"";
    const std::string labels = "{" + device + ",store=\"Nord\\\\\\n1\"}";
    // Where a sample has further labels, the substr drops the closing brace of the shared set so
    // that they can follow it.
    for (const std::string& expected : std::vector<std::string>{
             "prninfo_up" + labels + " 1",
             "prninfo_up{device=\"tcp://127.0.0.1:9\"} 0",
             "prninfo_up{device=\"serial:/dev/ttyS9\"} 0",
             "prninfo_line_feeds_total" + labels + " 48211",
             "prninfo_line_feeds_lifetime_total" + labels + " 144644",
             "prninfo_auto_cuts_total" + labels + " 3107",
             "prninfo_paper_width_meters" + labels + " 0.08",
             "prninfo_resolution_dpi" + labels + " 203",
             "prninfo_scrape_duration_seconds" + labels + " 0.25",
             "prninfo_result_code" + labels.substr(0, labels.size() - 1) +
                 ",part=\"active-time\"} -50",
             "prninfo_result_code{device=\"tcp://127.0.0.1:9\",part=\"information\"} -64",
             "prninfo_device_info" + labels.substr(0, labels.size() - 1) +
                 ",name=\"TM \\\"80\\\"\\\\\\n\\\\x1B[31m\",maker=\"Maker" + ValidUtf8("\xFF\xC3") +
                 "\",serial=\"SN123\",firmware=\"1.02\",fonts=\"\",device_id=\"32\","
                 "transport=\"tcp\"} 1",
         }) {
        // The newlines on both sides demand a whole line; without them a value of 1 would also
        // match the start of 10.
        EXPECT_NE(text.find("\n" + expected + "\n"), std::string::npos) << expected;
    }
    // A failed counter is no sample, and neither is a device that gave no identity.
    EXPECT_EQ(text.find("prninfo_active_time_total"), std::string::npos);
    EXPECT_EQ(text.find("prninfo_device_info{device=\"tcp://127.0.0.1:9\""), std::string::npos);
    EXPECT_EQ(text.find("spoofed"), std::string::npos);
    EXPECT_EQ(text.find("bad-name"), std::string::npos);
}

TEST(FormatPrometheus, WithoutDeviceLabel) {
    const std::string text = Exposition({SilentDevice()}, PrometheusOptions{false});
    // With the device label off and no other label, the braces go as well.
    EXPECT_NE(text.find("\nprninfo_up 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nprninfo_result_code{part=\"information\"} -64\n"), std::string::npos);
}

#ifndef _WIN32
// The format's own checker, as Prometheus and the textfile collector read it.
std::string Promtool(const std::string& exposition, int* status) {
    // Each test runs in a process of its own, possibly at the same time as the others.
    const std::string path = ::testing::TempDir() + "prninfo_exposition_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".prom";
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before promtool opens it.
    std::ofstream(path, std::ios::binary) << exposition;
    // popen captures standard output only, so the error stream is joined to it to show promtool's
    // complaints.
    FILE* pipe = popen(("promtool check metrics < '" + path + "' 2>&1").c_str(), "r");
    // status keeps the caller's -1, which the accepting test reports as a failure.
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    *status = pclose(pipe);
    return output;
}

TEST(FormatPrometheus, PromtoolAcceptsHostileTexts) {
    int status = -1;
    std::string output =
        Promtool(Exposition({AnsweringDevice(), SilentDevice(), UnopenedDevice()}), &status);
    EXPECT_EQ(status, 0) << output;
    // Stricter than the exit status: promtool must not print a single remark either.
    EXPECT_EQ(output, "");
    output = Promtool(Exposition({SilentDevice()}, PrometheusOptions{false}), &status);
    EXPECT_EQ(status, 0) << output;
}

TEST(FormatPrometheus, PromtoolCatchesABrokenExposition) {
    // So that a missing or lenient promtool cannot pass the test above.
    int status = -1;
    // The newline inside the label value is raw, where the format requires it written as a
    // backslash and n.
    Promtool("prninfo_up{device=\"a\nb\"} 1\n", &status);
    EXPECT_NE(status, 0);
}
#endif

}  // namespace
}  // namespace prninfo::cli
