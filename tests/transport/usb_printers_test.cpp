// SPDX-License-Identifier: Apache-2.0
// The USB printers a Windows machine lists, from recorded enumerations: interface paths as the
// system gives them, and the printers' answers to the ID request (length bytes first), among
// them printers without a serial number, a composite device, an answer cut short and a printer
// that gave none. Which URI names each printer, and which printer each URI opens.
#include "usb_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "uri.h"

namespace prninfo::transport {
namespace {

const std::string kClass = "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

std::vector<uint8_t> Answer(const std::string& id, int lengthAdjust = 0) {
    const size_t length = id.size() + 2 + lengthAdjust;
    // Sized first: GCC 12 at -O3 takes an insert after two bytes for an overflow and fails -Werror.
    std::vector<uint8_t> answer(2 + id.size());
    answer[0] = static_cast<uint8_t>(length >> 8);
    answer[1] = static_cast<uint8_t>(length);
    std::copy(id.begin(), id.end(), answer.begin() + 2);
    return answer;
}

class Recorded : public UsbPrinterSource {
public:
    explicit Recorded(
        std::vector<std::pair<std::string, std::optional<std::vector<uint8_t>>>> devices)
        : m_devices(std::move(devices)) {}

    std::vector<std::string> InterfacePaths() override {
        std::vector<std::string> paths;
        for (const auto& device : m_devices) paths.push_back(device.first);
        return paths;
    }
    std::optional<std::vector<uint8_t>> DeviceIdAnswer(const std::string& path) override {
        for (const auto& device : m_devices) {
            if (device.first == path) return device.second;
        }
        return std::nullopt;
    }

private:
    std::vector<std::pair<std::string, std::optional<std::vector<uint8_t>>>> m_devices;
};

// A till with a receipt printer that reports its serial in its ID, a slip printer whose serial
// is only its USB serial number, two of one model without any serial, one interface of a
// composite device, and a printer that answered nothing.
Recorded Till() {
    return Recorded({
        {"\\\\?\\usb#vid_1a2b&pid_0101#a1b2c3" + kClass,
         Answer("MFG:Acme;CMD:RAW;MDL:RP-80;CLS:PRINTER;DES:Acme RP-80;SN:A1B2C3;")},
        {"\\\\?\\usb#vid_1a2b&pid_0202#SP9000417" + kClass,
         Answer("MANUFACTURER:Acme;COMMAND SET:RAW;MODEL:SP 200/Slip;")},
        {"\\\\?\\usb#vid_3c4d&pid_0001#5&2c6a6f0&0&1" + kClass, Answer("MFG:Bex;MDL:T-58;")},
        {"\\\\?\\usb#vid_3c4d&pid_0001#5&2c6a6f0&0&2" + kClass, Answer("MFG:Bex;MDL:T-58;")},
        {"\\\\?\\usb#vid_5e6f&pid_0010&mi_00#7&1a2b3c4d&0&0000" + kClass,
         Answer("MFG:Cel;MDL:K-1;SERN:  77-12  ;", 9)},  // length beyond what came
        {"\\\\?\\usb#vid_7a8b&pid_0003#6&11&0&4" + kClass, std::nullopt},
    });
}

TEST(UsbPrinters, EachPrinterHasItsModelAndSerialFromItsIdOrItsPath) {
    Recorded till = Till();
    const std::vector<UsbPrinter> printers = ListUsbPrinters(till);
    ASSERT_EQ(printers.size(), 6u);
    struct Expected {
        std::optional<std::string> model;
        std::optional<std::string> serial;
    };
    const Expected expected[] = {
        {"RP-80", "A1B2C3"},    {"SP 200/Slip", "SP9000417"},
        {"T-58", std::nullopt}, {"T-58", std::nullopt},
        {"K-1", "77-12"},       {std::nullopt, std::nullopt},
    };
    for (size_t i = 0; i < printers.size(); ++i) {
        SCOPED_TRACE(printers[i].path);
        EXPECT_EQ(printers[i].model, expected[i].model);
        EXPECT_EQ(printers[i].serial, expected[i].serial);
    }
    EXPECT_EQ(printers[0].device_id,
              "MFG:Acme;CMD:RAW;MDL:RP-80;CLS:PRINTER;DES:Acme RP-80;SN:A1B2C3;");
}

TEST(UsbPrinters, EachIsListedByTheFormThatFindsItAloneAndThatFormOpensIt) {
    Recorded till = Till();
    const std::vector<UsbPrinter> printers = ListUsbPrinters(till);
    const std::vector<std::string> uris = UsbPrinterUris(printers);
    const std::vector<std::string> expected = {
        "usb:RP-80?serial=A1B2C3",
        "usb:SP%20200%2FSlip?serial=SP9000417",
        "usb:%5C%5C%3F%5Cusb#vid_3c4d&pid_0001#5&2c6a6f0&0&1" + kClass,
        "usb:%5C%5C%3F%5Cusb#vid_3c4d&pid_0001#5&2c6a6f0&0&2" + kClass,
        "usb:K-1?serial=77-12",
        "usb:%5C%5C%3F%5Cusb#vid_7a8b&pid_0003#6&11&0&4" + kClass,
    };
    EXPECT_EQ(uris, expected);
    // Each URI as the opener reads it: parsed, then its target and serial= looked up.
    for (size_t i = 0; i < uris.size(); ++i) {
        SCOPED_TRACE(uris[i]);
        Result<DeviceUri> parsed = ParseUri(uris[i]);
        ASSERT_TRUE(parsed) << parsed.Error();
        std::optional<std::string> serial;
        for (const UriOption& option : parsed->options) {
            if (option.key == "serial") serial = option.value;
        }
        Result<std::string> path = ResolveUsbPrinter(parsed->target, serial, till);
        ASSERT_TRUE(path) << path.Error();
        EXPECT_EQ(*path, printers[i].path);
    }
}

struct LookupCase {
    const char* what;
    std::string target;
    std::optional<std::string> serial;
    std::string path;     // when found
    std::string refusal;  // else the start of the message
};

TEST(UsbPrinters, AModelOrSerialThatMatchesNoneOrSeveralIsRefusedWithWhatIsAttached) {
    Recorded till = Till();
    const LookupCase cases[] = {
        {"a model alone, one printer", "RP-80", std::nullopt,
         "\\\\?\\usb#vid_1a2b&pid_0101#a1b2c3" + kClass, ""},
        {"a path as the system writes it", "\\\\?\\usb#vid_3c4d&pid_0001#5&2c6a6f0&0&2" + kClass,
         std::nullopt, "\\\\?\\usb#vid_3c4d&pid_0001#5&2c6a6f0&0&2" + kClass, ""},
        {"a model with the wrong serial", "RP-80", std::string("A1B2C4"), "",
         "no USB printer RP-80 with serial A1B2C4 is attached (attached: "
         "usb:RP-80?serial=A1B2C3, "},
        {"a model of two", "T-58", std::nullopt, "",
         "2 USB printers are T-58; name one (usb:%5C%5C%3F%5Cusb#vid_3c4d&pid_0001#5&2c6a6f0&0&1"},
        {"a model that differs in case", "rp-80", std::nullopt, "", "no USB printer rp-80 is"},
        {"a serial with a path", "\\\\?\\usb#x", std::string("1"), "", "serial= goes with a model"},
    };
    for (const LookupCase& lookup : cases) {
        SCOPED_TRACE(lookup.what);
        Result<std::string> path = ResolveUsbPrinter(lookup.target, lookup.serial, till);
        if (!lookup.path.empty()) {
            ASSERT_TRUE(path) << path.Error();
            EXPECT_EQ(*path, lookup.path);
        } else {
            ASSERT_FALSE(path);
            EXPECT_EQ(path.Error().rfind(lookup.refusal, 0), 0u) << path.Error();
        }
    }
    Recorded none({});
    Result<std::string> path = ResolveUsbPrinter("RP-80", std::nullopt, none);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.Error(), "no USB printer is attached");
}

TEST(UsbPrinters, AnInterfacePathKeepsItsQuestionMarkOutOfTheOptions) {
    const std::string path = "\\\\?\\usb#vid_1a2b&pid_0101#a1b2c3" + kClass;
    Result<DeviceUri> parsed = ParseUri("usb:" + path + "?wait=200&name=Front");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed->scheme, "usb");
    EXPECT_EQ(parsed->target, path);
    ASSERT_EQ(parsed->options.size(), 2u);
    EXPECT_EQ(parsed->options[0].key, "wait");
    Result<DeviceUri> empty = ParseUri("usb:");
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.Error().find("missing printer"), std::string::npos) << empty.Error();
}

}  // namespace
}  // namespace prninfo::transport
