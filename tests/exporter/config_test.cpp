// SPDX-License-Identifier: Apache-2.0
#include "exporter/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace prninfo::cli {
namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;

// Covers the three ways a device can be written: a bare URI, an object with labels and an object
// without.
TEST(DeviceConfig, ReadsUrisAndLabels) {
    const Result<std::vector<ConfiguredDevice>> parsed = ParseDeviceConfig(R"({"devices": [
        "usblp:/dev/usb/lp0",
        {"uri": "tcp://10.1.2.3", "labels": {"till": "3", "store": "0042"}},
        {"uri": "sim:receipt58"}]})",
                                                                           "fleet.json");
    // Must be an ASSERT, as the value is dereferenced on the next line.
    ASSERT_TRUE(parsed.Ok()) << parsed.Error();
    const std::vector<ConfiguredDevice>& devices = *parsed;
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].uri, "usblp:/dev/usb/lp0");
    EXPECT_TRUE(devices[0].labels.empty());
    EXPECT_EQ(devices[1].uri, "tcp://10.1.2.3");
    // The labels come back ordered by name, "store" before "till", though the file has them the
    // other way round. "0042" keeps its zeros because values are strings.
    EXPECT_EQ(devices[1].labels, (Labels{{"store", "0042"}, {"till", "3"}}));
    EXPECT_EQ(devices[2].uri, "sim:receipt58");
    // A bare list is the same file without its key.
    const Result<std::vector<ConfiguredDevice>> bare =
        ParseDeviceConfig(R"(["tcp://a", "tcp://b"])", "f");
    ASSERT_TRUE(bare.Ok()) << bare.Error();
    EXPECT_EQ(bare->size(), 2u);
}

// Each case is one faulty text and a fragment its message must contain. Devices are numbered from
// 1 in messages, so a fault in the second entry of a list reads "device 2". A label name may not
// start with a digit, contain a hyphen or be "__name__"; "instance" is well formed but reserved.
TEST(DeviceConfig, RefusesWhatItCannotServeSoundly) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"devices": "tcp://a"})", "must be a list"},
        {R"({"device": []})", "unknown key \"device\""},
        {R"({})", "no \"devices\""},
        {R"([42])", "device 1: a device is a URI string"},
        {R"(["tcp://a", {"url": "tcp://b"}])", "device 2: unknown key \"url\""},
        {R"([{"labels": {}}])", "\"uri\" must be a string"},
        {R"([""])", "empty URI"},
        {R"([{"uri": "tcp://a", "labels": ["x"]}])", "\"labels\" must be an object"},
        {R"([{"uri": "tcp://a", "labels": {"till": 3}}])", "label \"till\" must be a string"},
        {R"(["tcp://a", "tcp://a"])", "tcp://a is listed twice"},
        {R"([{"uri": "tcp://a", "labels": {"2nd": "x"}}])", "\"2nd\" is not a label name"},
        {R"([{"uri": "tcp://a", "labels": {"__name__": "x"}}])", "is not a label name"},
        {R"([{"uri": "tcp://a", "labels": {"till-3": "x"}}])", "is not a label name"},
        {R"([{"uri": "tcp://a", "labels": {"instance": "x"}}])", "the exporter sets itself"},
    };
    for (const auto& c : cases) {
        const Result<std::vector<ConfiguredDevice>> parsed =
            ParseDeviceConfig(c.text, "fleet.json");
        EXPECT_FALSE(parsed.Ok()) << c.text << " accepted";
        // The message starts with the name passed in, so the user can tell which file to mend.
        EXPECT_THAT(parsed.Error(), testing::StartsWith("fleet.json: ")) << c.text;
        EXPECT_THAT(parsed.Error(), testing::HasSubstr(c.says)) << c.text;
    }
}

// A missing file comes back as an error in the Result that names the path, in the same way as a
// parse error, and not as an exception.
TEST(DeviceConfig, NamesAFileItCannotRead) {
    const Result<std::vector<ConfiguredDevice>> loaded =
        LoadDeviceConfig("/nonexistent/fleet.json");
    EXPECT_FALSE(loaded.Ok()) << "a missing file was read";
    EXPECT_THAT(loaded.Error(), testing::HasSubstr("/nonexistent/fleet.json: cannot be read"));
}

}  // namespace
}  // namespace prninfo::cli
