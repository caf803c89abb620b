// SPDX-License-Identifier: Apache-2.0
#include "exporter/exposition_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace prninfo::cli {
namespace {

using testing::HasSubstr;
using testing::Not;

std::shared_ptr<const DeviceReading> Reading(const std::string& uri,
                                             std::vector<const char*> counters, uint32_t value,
                                             bool answered = true) {
    auto reading = std::make_shared<DeviceReading>();
    reading->report.uri = uri;
    reading->report.labels = {{"till", uri.substr(uri.size() - 1)}};
    reading->report.opened = reading->report.answered = answered;
    reading->report.identity.serial = {"S-" + uri, RC_SUCCESS};
    for (const char* name : counters)
        reading->report.counters.push_back({FindCounter(name), value, value * 10, RC_SUCCESS});
    if (!answered) reading->report.failures.push_back({"maker", RC_ERR_NO_RESPONSE, false});
    // A fixed time, the same in each reading, so the rendered text does not depend on when the
    // test runs.
    reading->times.last_attempt = WallClock::time_point{} + std::chrono::seconds(1700000000);
    return reading;
}

// Each family's header and samples, by name; and whether any family came twice.
std::map<std::string, std::vector<std::string>> ByFamily(const std::string& text, bool* twice) {
    // The map sorts families by name, so comparing two results ignores the order of the families
    // but still compares the order of the lines inside each one.
    std::map<std::string, std::vector<std::string>> families;
    std::istringstream lines(text);
    std::string current;
    *twice = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 7, "# HELP ") == 0) {
            // The name runs from the eighth character to the next space. It counts as a repeat if
            // lines were already stored under it, so this check must come before the line itself
            // is stored below.
            current = line.substr(7, line.find(' ', 7) - 7);
            *twice = *twice || families.count(current);
        }
        families[current].push_back(line);
    }
    return families;
}

TEST(ExpositionCache, GivesWhatWritingEveryDeviceAfreshGives) {
    ExpositionCache cache;
    const WarnLimits none;
    // Both devices have the same families, so here the cached text must equal the fresh one byte
    // for byte.
    const Readings same = {Reading("tcp://a1", {"line-feeds", "auto-cuts"}, 5),
                           Reading("tcp://a2", {"line-feeds", "auto-cuts"}, 6)};
    EXPECT_EQ(cache.Render(same, none), RenderExposition(same, true, &none));
    // Devices with different families: each family once, with every device's samples.
    const Readings mixed = {Reading("tcp://b1", {"auto-cuts"}, 7),
                            Reading("tcp://b2", {"line-feeds", "head-energization"}, 8),
                            Reading("tcp://b3", {}, 0, false)};
    bool twice = false;
    const auto cached = ByFamily(cache.Render(mixed, none), &twice);
    EXPECT_FALSE(twice);
    bool fresh_twice = false;
    EXPECT_EQ(cached, ByFamily(RenderExposition(mixed, true, &none), &fresh_twice));
}

TEST(ExpositionCache, ANewReadingOrNewLimitsAreWrittenAgain) {
    ExpositionCache cache;
    const WarnLimits none;
    Readings fleet = {Reading("tcp://c1", {"auto-cuts"}, 100),
                      Reading("tcp://c2", {"auto-cuts"}, 200)};
    EXPECT_THAT(cache.Render(fleet, none),
                HasSubstr("prninfo_auto_cuts_total{device=\"tcp://c1\",till=\"1\"} 100\n"));
    // The new reading has the same URI and the same poll time as the old one; only the object and
    // the value differ. A cache that told readings apart by URI or time would still write 100.
    fleet[0] = Reading("tcp://c1", {"auto-cuts"}, 101);
    const std::string again = cache.Render(fleet, none);
    EXPECT_THAT(again, HasSubstr("prninfo_auto_cuts_total{device=\"tcp://c1\",till=\"1\"} 101\n"));
    EXPECT_THAT(again, Not(HasSubstr("} 100\n")));
    WarnLimits limits;
    // The readings stay as they were and only the limits change, so text kept from the render
    // before would lack the limit. 150 lies between the two counters, 101 and 200.
    limits[FindCounter("auto-cuts")] = 150;
    EXPECT_EQ(cache.Render(fleet, limits), RenderExposition(fleet, true, &limits));
    // A device no longer served is no longer written.
    fleet.pop_back();
    EXPECT_THAT(cache.Render(fleet, limits), Not(HasSubstr("tcp://c2")));
}

}  // namespace
}  // namespace prninfo::cli
