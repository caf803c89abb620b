// SPDX-License-Identifier: Apache-2.0
#include "direct_commands.h"

#include <memory>
#include <vector>

#include "device_command.h"
#include "format_table.h"
#include "report/number_argument.h"
#include "report/strict_reads.h"
#include "report/text_escape.h"

namespace prninfo::cli {

namespace {

// Filled in by the command line parser and only read afterwards, by one thread per device.
struct CounterRequest {
    uint32_t number = 0;
    bool cumulative = false;
};

// The data of one information reply never exceeds what the library gathers for it.
constexpr uint32_t kRawInfoCapacity = 64 * 1024;

// Leaves its result in the outcome alone: text for the table, an object for JSON, or an error. The
// label, such as "counter 50 (cumulative)", is the same in each text.
void ReadCounterByNumber(const CounterRequest& request, DeviceSession& session,
                         const std::string& uri, DeviceOutcome& outcome) {
    uint32_t value = 0;
    const int32_t code = ReadDirectCounter(session, request.number, request.cumulative, &value);
    const std::string label = "counter " + std::to_string(request.number) +
                              (request.cumulative ? " (cumulative)" : " (current)");
    // A failure goes both to the errors and to the table, so the table still has a line for the
    // device. The JSON gets no "counter" entry.
    if (code != RC_SUCCESS) {
        FailCall(outcome, uri, label, code);
        outcome.table = label + ": failed: " + FailureText(code) + "\n";
        return;
    }
    outcome.table = label + ": " + std::to_string(value) + "\n";
    // The number is the N the user typed, for a cumulative read too: 50 stays 50 and does not
    // become 178.
    outcome.json["counter"] = {
        {"number", request.number}, {"cumulative", request.cumulative}, {"value", value}};
}

// Prints the reply uninterpreted, as bytes and as text, since the selector may be one whose format
// is not known here.
void ReadRawInfo(uint32_t selector, DeviceSession& session, const std::string& uri,
                 DeviceOutcome& outcome) {
    std::vector<uint8_t> data(kRawInfoCapacity);
    uint32_t length = 0;
    // The code tested below is the one session.Outcome returns, not the one straight from the
    // call.
    const int32_t code = session.Outcome(GetPrinterInfo(
        session.handle(), selector, data.data(), static_cast<uint32_t>(data.size()), &length));
    if (code != RC_SUCCESS) {
        const std::string label = "raw-info " + std::to_string(selector);
        FailCall(outcome, uri, label, code);
        outcome.table = label + ": failed: " + FailureText(code) + "\n";
        return;
    }
    // Built with an explicit length because a reply may contain zero bytes, at which a plain C
    // string would end. The rest of the buffer is not part of the reply.
    const std::string bytes(reinterpret_cast<const char*>(data.data()), length);
    char head[64];
    // Selector 66 is shown as 0x42. Even a ten-digit length makes only 31 characters, so the
    // buffer has room to spare.
    std::snprintf(head, sizeof head, "selector 0x%02X: %u bytes", selector, length);
    outcome.table = std::string(head) + "\n  hex:  " + HexBytes(bytes) + "\n  text: \"" +
                    TerminalText(bytes) + "\"\n";
    // The hex form keeps the exact bytes. JSON text has to be UTF-8, which a raw reply need not
    // be, so the text form goes through ValidUtf8 and may differ from them.
    outcome.json["raw_info"] = {{"selector", selector},
                                {"length", length},
                                {"hex", HexBytes(bytes)},
                                {"text", ValidUtf8(bytes)}};
}

// Follows the CLI11 convention for a check: an empty string accepts the argument, any other is the
// error shown. Selector 0 passes, as the test asks whether a value was parsed, not whether it is
// nonzero.
std::string SelectorError(const std::string& text) {
    return ParseUnsigned(text, 255) ? std::string()
                                    : "selector '" + text + "': expected 0 to 255 or 0x00 to 0xFF";
}

}  // namespace

// The request is held by a shared pointer because the options write into it during parsing, after
// this function has returned. The global options and the runner are captured by reference and must
// outlive both parsing and the run.
void AddCounterCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<CounterRequest>();
    CLI::App* command =
        app.add_subcommand("counter", "Read any counter by its number (direct command)");
    command->add_option("N", request->number, "Counter number, 0 to 65535")
        ->required()
        ->type_name("")
        ->check(CLI::Range(0u, 65535u).description(""));
    command->add_flag("--cumulative", request->cumulative,
                      "The cumulative value (read under N + 128) instead of the current one");
    command->footer(
        "Examples:\n"
        "  prninfo counter 50 -d tcp://192.168.1.40     (auto-cuts since the last reset)\n"
        "  prninfo counter 50 --cumulative -d tcp://192.168.1.40");
    // Runs when the subcommand has been parsed, and only stores the work in the runner. No device
    // is opened until the caller invokes it.
    command->callback([&global, &runner, request] {
        runner = [&global, request] {
            // Devices can be read in parallel, as nothing is asked of the user and each call has
            // its own session and outcome.
            return RunOnEachDevice(global, true,
                                   [request](const RunContext& context, size_t device,
                                             DeviceSession& session, DeviceOutcome& outcome) {
                                       ReadCounterByNumber(*request, session,
                                                           context.devices[device], outcome);
                                   });
        };
    });
}

// Takes the selector as text so that 0x41 and 65 are both accepted, and converts it when the
// runner starts.
void AddRawInfoCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto selector_text = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "raw-info", "Send any information request by its selector byte and show the answer");
    command->add_option("SELECTOR", *selector_text, "Selector, 0 to 255 (0x41 style accepted)")
        ->type_name("")
        ->required()
        ->check(SelectorError);
    command->footer(
        "Examples:\n"
        "  prninfo raw-info 0x41 -d tcp://192.168.1.40    (the firmware text)\n"
        "  prninfo raw-info 66 -d sim:receipt80 --json");
    command->callback([&global, &runner, selector_text] {
        runner = [&global, selector_text] {
            // Dereferenced without a test because SelectorError has accepted the same text with
            // the same limit of 255. A change to one limit must be made to the other.
            const uint32_t selector = static_cast<uint32_t>(*ParseUnsigned(*selector_text, 255));
            return RunOnEachDevice(global, true,
                                   [selector](const RunContext& context, size_t device,
                                              DeviceSession& session, DeviceOutcome& outcome) {
                                       ReadRawInfo(selector, session, context.devices[device],
                                                   outcome);
                                   });
        };
    });
}

}  // namespace prninfo::cli
