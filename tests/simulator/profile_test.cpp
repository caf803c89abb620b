// SPDX-License-Identifier: Apache-2.0
#include "profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using prninfo::sim::LoadProfile;
using prninfo::sim::ParseProfile;
using prninfo::sim::Profile;

// Checks how a printer profile is found and parsed: built-in ones by name, others by file path,
// and JSON text directly. LoadProfile and ParseProfile return false on a problem and describe it
// in the error string, so the tests look at both. One test reads a document that fills the fields,
// one walks a table of broken documents, and one writes a file, loads it and then asks for it
// again once it is gone.
TEST(Profile, EveryBuiltinProfileLoadsUnderItsName) {
    const std::vector<std::string> names = prninfo::sim::BuiltinProfileNames();
    EXPECT_EQ(names,
              (std::vector<std::string>{"receipt80", "receipt58", "slip-micr", "check-scanner"}));
    for (const std::string& name : names) {
        Profile profile;
        std::string error;
        ASSERT_TRUE(LoadProfile(name, &profile, &error)) << error;
        EXPECT_EQ(profile.name, name);
        EXPECT_FALSE(profile.printerName.empty());
    }
    Profile fallback;
    std::string error;
    // An empty name is not an error: it selects receipt80.
    ASSERT_TRUE(LoadProfile("", &fallback, &error));
    EXPECT_EQ(fallback.name, "receipt80");
}

// The document mixes the accepted ways to write a value, so that each form is parsed once: null
// for a missing DIP-switch pair, a number or a string for a fault option, selector keys with and
// without 0x.
TEST(Profile, ReadsEveryField) {
    const char* json = R"({
      "name": "full", "printer_name": "Full One", "answer_ms": 12,
      "texts": {"serial": "S1", "maker": "M", "firmware": "F 1.0", "fonts": ""},
      "dip_switches": [null, [4369, 8738]],
      "status_flags": [false, true, true, false], "single_flag": false, "number": -3,
      "device_id": {"number": 99}, "paper": {"width_mm": 58, "resolution_dpi": 203},
      "other_info": {"0x72": "kind", "02": 7}, "marker_reply": "MK",
      "counters": {"line_feed": {"current": 5, "cumulative": 9},
                   "odd": {"number": 99, "current": 0, "cumulative": 4294967295}},
      "faults": {"jitter": 4, "silent": "info:45,counter:20", "baud": "9600"}
    })";
    Profile p;
    std::string error;
    ASSERT_TRUE(ParseProfile(json, "full.json", &p, &error)) << error;
    EXPECT_EQ(p.printerName, "Full One");
    EXPECT_EQ(p.texts.at(0x44), "S1");
    EXPECT_EQ(p.texts.at(0x41), "F 1.0");
    // The empty fonts text must be stored as an entry. If it were dropped, at() would throw, and
    // the simulated device would stay silent where it should answer with an empty text.
    EXPECT_EQ(p.texts.at(0x45), "");
    EXPECT_FALSE(p.dipSwitches[0].has_value());
    EXPECT_EQ((*p.dipSwitches[1])[1], 8738);
    EXPECT_TRUE(p.statusFlags->flag2 && p.statusFlags->flag3);
    EXPECT_FALSE(p.statusFlags->flag1 || p.statusFlags->flag4);
    EXPECT_EQ(*p.number, -3);
    // An object with a number gives the extended form of the device ID; a bare number from 0 to
    // 255 is the one-byte form.
    EXPECT_TRUE(p.deviceId->extended);
    EXPECT_EQ(p.deviceId->number, 99);
    EXPECT_EQ(p.paper->widthMm, 58);
    EXPECT_EQ(p.otherInformation.at(0x72).text, "kind");
    // Keys are read as hexadecimal, so "02" is selector 0x02. A string value becomes a text and a
    // number becomes a single raw byte.
    EXPECT_TRUE(p.otherInformation.at(0x02).rawByte);
    EXPECT_EQ(p.otherInformation.at(0x02).byte, 7);
    EXPECT_EQ(*p.markerText, "MK");
    ASSERT_EQ(p.counters.size(), 2u);
    EXPECT_EQ(p.counters[0].name, "line_feed");
    // line_feed gives no number in the JSON and gets 20 from its name. A name that is not known,
    // such as "odd", must bring its own, as the "mystery" case in the table below shows.
    EXPECT_EQ(p.counters[0].number, 20);
    EXPECT_EQ(p.counters[1].number, 99);
    // 4294967295 is the largest value 32 bits hold and must come through without being cut or
    // turned negative.
    EXPECT_EQ(p.counters[1].cumulative, 4294967295u);
    EXPECT_EQ(p.faults.answerMs, 12u);
    EXPECT_EQ(p.faults.jitterMs, 4u);
    // The baud rate was given as the string "9600" and the jitter as the number 4; both spellings
    // must end up as numbers.
    EXPECT_EQ(p.faults.baud, 9600u);
    // The comma separates entries, so "info:45,counter:20" makes two.
    EXPECT_EQ(p.faults.silent.size(), 2u);
}

struct BadCase {
    const char* json;
    const char* message;  // what the error must say, after "bad.json: "
};

// Apart from the first rows, each case starts from a document with a name and a printer_name and
// breaks one rule, so the error can have just one cause. In the DIP-switch case 256 is 0x0100,
// whose low byte is 0, while 257 is 0x0101 and passes. In the case of the shared number 60 the
// complaint falls on read_micr although it is written first, because asf is taken before it.
const BadCase kBad[] = {
    {"{", "not valid JSON"},
    {"[]", "the document: must be an object"},
    {R"({"printer_name": "x"})", "name: missing"},
    {R"({"name": "n"})", "printer_name: missing"},
    {R"({"name": "n", "printer_name": "x", "colour": 1})", "colour: unknown field"},
    {R"({"name": "n", "printer_name": "x", "texts": {"serial": 5}})",
     "texts.serial: must be a string"},
    {R"({"name": "n", "printer_name": "x", "texts": {"firmware": "a\u0000b"}})",
     "texts.firmware: must not hold a 00 byte"},
    {R"({"name": "n", "printer_name": "x", "texts": {"model": "m"}})",
     "texts.model: unknown field"},
    {R"({"name": "n", "printer_name": "x", "dip_switches": [[256, 257], null]})",
     "dip_switches[0][0]: both bytes of a DIP-switch word must be non-zero"},
    {R"({"name": "n", "printer_name": "x", "dip_switches": [[257, 70000], null]})",
     "dip_switches[0][1]: must be a whole number from 0 to 65535"},
    {R"({"name": "n", "printer_name": "x", "dip_switches": [[257, 257]]})",
     "dip_switches: must be"},
    {R"({"name": "n", "printer_name": "x", "status_flags": [true, false, true]})",
     "status_flags: must be four booleans"},
    {R"({"name": "n", "printer_name": "x", "device_id": 1})",
     "device_id: 1 asks for the second step"},
    {R"({"name": "n", "printer_name": "x", "device_id": 256})",
     "device_id: must be a whole number from 0 to 255"},
    {R"({"name": "n", "printer_name": "x", "paper": {"width_mm": 76, "resolution_dpi": 180}})",
     "paper.width_mm: must be 58 or 80"},
    {R"({"name": "n", "printer_name": "x", "paper": {"width_mm": 80}})",
     "paper.resolution_dpi: missing"},
    {R"({"name": "n", "printer_name": "x", "number": 3000000000})", "number: must be from"},
    {R"({"name": "n", "printer_name": "x", "other_info": {"41": "x"}})",
     "other_info.41: this selector is answered from its own field"},
    {R"({"name": "n", "printer_name": "x", "other_info": {"zz": "x"}})",
     "other_info.zz: the key must be"},
    {R"({"name": "n", "printer_name": "x", "counters": {"line_feed": {"current": 1}}})",
     "counters.line_feed.cumulative: missing"},
    {R"({"name": "n", "printer_name": "x", "counters": {"line_feed": {"current": -1, "cumulative": 1}}})",
     "counters.line_feed.current: must be a whole number from 0 to 4294967295"},
    {R"({"name": "n", "printer_name": "x", "counters": {"line_feed": {"current": 5, "cumulative": 4}}})",
     "counters.line_feed.cumulative: below the current value"},
    {R"({"name": "n", "printer_name": "x", "counters": {"mystery": {"current": 0, "cumulative": 0}}})",
     "counters.mystery.number: missing"},
    {R"({"name": "n", "printer_name": "x", "counters": {"x": {"number": 128, "current": 0, "cumulative": 0}}})",
     "counters.x.number: must be a whole number from 0 to 127"},
    {R"({"name": "n", "printer_name": "x", "counters": {"read_micr": {"current": 0, "cumulative": 0},
       "asf": {"current": 0, "cumulative": 0}}})",
     "counters.read_micr: counter number 60 is already asf's"},
    {R"({"name": "n", "printer_name": "x", "faults": {"answer": "soon"}})",
     "faults: answer: 'soon' is not milliseconds"},
    {R"({"name": "n", "printer_name": "x", "faults": {"loud": 1}})",
     "faults: unknown option 'loud'"},
    {R"({"name": "n", "printer_name": "x", "faults": {"silent": "info:4G"}})",
     "faults: silent: 'info:4G'"},
};

TEST(Profile, RefusesABadProfileNamingFileFieldAndProblem) {
    for (const BadCase& c : kBad) {
        Profile p;
        std::string error;
        EXPECT_FALSE(ParseProfile(c.json, "bad.json", &p, &error)) << c.json;
        // rfind with position 0 looks at the start of the string alone, so this asks whether the
        // error begins with the file name.
        EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << error;
        // A search and not a comparison, because several entries in the table hold just the
        // beginning of the message.
        EXPECT_NE(error.find(c.message), std::string::npos)
            << "got: " << error << "\nwanted: " << c.message;
    }
}

TEST(Profile, LoadsAFileByPathAndNamesWhatIsMissing) {
    const std::string path = testing::TempDir() + "sim_profile_test.json";
    {
        // The inner scope closes the stream, which flushes the text to disk before LoadProfile
        // opens the file.
        std::ofstream file(path);
        file << R"({"name": "mine", "printer_name": "My Printer", "number": 12})";
    }
    Profile p;
    std::string error;
    ASSERT_TRUE(LoadProfile(path, &p, &error)) << error;
    EXPECT_EQ(p.name, "mine");
    EXPECT_EQ(p.source, path);
    std::remove(path.c_str());

    // The same path fails now that the file is removed, and a path gets a different message from
    // an unknown name: "cannot be read" here, the list of built-in names for "receipt81".
    EXPECT_FALSE(LoadProfile(path, &p, &error));
    EXPECT_EQ(error, path + ": cannot be read");
    EXPECT_FALSE(LoadProfile("receipt81", &p, &error));
    EXPECT_NE(error.find("no built-in profile 'receipt81'"), std::string::npos) << error;
    EXPECT_NE(error.find("receipt80, receipt58, slip-micr, check-scanner"), std::string::npos);
}

}  // namespace
