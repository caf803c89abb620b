// SPDX-License-Identifier: Apache-2.0
#include "reset_commands.h"

#include <memory>

#include "confirmation.h"
#include "device_advice.h"
#include "device_command.h"
#include "report/counter_names.h"
#include "report/exit_status.h"
#include "report/strict_reads.h"
#include "report/text_escape.h"

namespace prninfo::cli {

namespace {

// Resets counters on the chosen devices, by name or by number. Each command turns its arguments
// into ResetTargets, which hide the two ways of reading and resetting behind a pair of functions,
// and RunResets hands every target to ResetOne for each device session. ResetOne reads the
// counter, stops there for a dry run, asks for confirmation, resets, and reads again. It records
// its progress in a JSON entry and a table line, so a step that fails leaves what was known up to
// then.
struct CounterValues {
    uint32_t current = 0;
    uint32_t cumulative = 0;
};

// One counter to reset, named or by number.
struct ResetTarget {
    std::string label;  // "auto-cuts", "counter 50"
    Json key;           // what identifies it in JSON
    // The library's code, as DeviceSession::Outcome gives it.
    std::function<int32_t(DeviceSession&, CounterValues*)> read;
    std::function<int32_t(PrnInfoHandle)> reset;
};

// Holds the options of both commands: reset fills in names, and reset-counter fills in number.
struct ResetRequest {
    bool yes = false;
    bool dry_run = false;
    std::vector<std::string> names;
    uint32_t number = 0;
};

// Builds a target from the counter table. The read function keeps a reference to the entry, so the
// entry must outlive the target.
ResetTarget NamedTarget(const CounterName& counter) {
    ResetTarget target;
    target.label = counter.cli_name;
    target.key = {{"name", counter.cli_name}, {"number", counter.number}};
    target.read = [&counter](DeviceSession& session, CounterValues* values) {
        // Zeroed first, so a field that the call leaves alone reads as 0. The values are copied
        // even on failure; the caller must look at the code before using them.
        MaintenanceCounterRecord record = {};
        // Asks for this counter alone, by its bit.
        record.nRequestFlags = counter.request_bit;
        const int32_t code = session.Outcome(GetMaintenanceCounterValue(session.handle(), &record));
        // The table holds pointers to members, which pick this counter's two fields out of the
        // shared record.
        values->current = record.*counter.current;
        values->cumulative = record.*counter.cumulative;
        return code;
    };
    target.reset = counter.reset;
    return target;
}

ResetTarget NumberedTarget(uint32_t number) {
    ResetTarget target;
    target.label = "counter " + std::to_string(number);
    target.key = {{"number", number}};
    // Read strictly: the library's direct read takes a cut or lettered reply for a number, and
    // a value shown before or after a reset is one the user acts on.
    target.read = [number](DeviceSession& session, CounterValues* values) {
        // The flag selects the value: false reads the current one, true the cumulative one. If the
        // second read fails, current is already filled in, but the returned code still marks the
        // pair as unusable.
        const int32_t code = ReadDirectCounter(session, number, false, &values->current);
        if (code != RC_SUCCESS) return code;
        return ReadDirectCounter(session, number, true, &values->cumulative);
    };
    // The number is captured by value, so this function does not depend on the caller's variable.
    target.reset = [number](PrnInfoHandle handle) {
        return ResetMaintenanceCounter(handle, number);
    };
    return target;
}

std::string Values(const CounterValues& values) {
    return "current " + std::to_string(values.current) + ", cumulative " +
           std::to_string(values.cumulative);
}

Json ValuesJson(const CounterValues& values) {
    return {{"current", values.current}, {"cumulative", values.cumulative}};
}

// Handles one target on one device. It returns nothing: failures go into outcome, and entry keeps
// "reset" false until the reset has succeeded. Every path adds one line to the table.
void ResetOne(const ResetTarget& target, const ResetRequest& request, const RunContext& context,
              const std::string& uri, DeviceSession& session, DeviceOutcome& outcome, Json& entry) {
    const std::string device = TerminalText(uri);
    CounterValues before;
    int32_t code = target.read(session, &before);
    // Tested before the general failure below, which would otherwise report an absent counter as
    // one that could not be read.
    if (code != RC_SUCCESS && CounterLacking(code, outcome.answered)) {
        FailMissingCounter(outcome, uri, target.label, code);
        outcome.table += target.label + ": not reset: the device does not have it\n";
        return;
    }
    if (code != RC_SUCCESS) {
        FailCall(outcome, uri, target.label + " (read before the reset)", code);
        outcome.table += target.label + ": not reset, it could not be read first\n";
        return;
    }
    // Stored before any decision, so a dry run, a refusal and a failed reset all still show the
    // values found.
    entry["before"] = ValuesJson(before);
    // Leaves before the question, so a dry run neither prompts nor needs --yes.
    if (request.dry_run) {
        outcome.table += target.label + ": " + Values(before) + "; would be reset (dry run)\n";
        return;
    }
    // The question shows the values just read, so the user decides on what the device holds now.
    const Confirmation confirmation = Confirm(
        "Reset " + target.label + " of " + device + " (" + Values(before) + ")?", request.yes);
    if (confirmation != Confirmation::Yes) {
        // Only this target is given up; RunResets goes on to the next one.
        outcome.exit_status |= kExitNotConfirmed;
        outcome.messages.push_back(
            Error(device + ": " + target.label +
                  (confirmation == Confirmation::Declined
                       ? " not reset: not confirmed"
                       : " not reset: not on a terminal, and no --yes to confirm without asking")));
        outcome.table += target.label + ": " + Values(before) + "; not reset\n";
        return;
    }
    // The time the user took to answer is not the device's: its --timeout starts again.
    if (!request.yes) session.port().SetDeadline(context.DeadlineFromNow());
    code = session.Outcome(target.reset(session.handle()));
    if (code != RC_SUCCESS) {
        FailCall(outcome, uri, target.label + " (reset)", code);
        outcome.table += target.label + ": " + Values(before) + "; the reset failed\n";
        return;
    }
    // Set before reading back: if that read fails, the document still says the counter was reset,
    // and just lacks "after".
    entry["reset"] = true;
    CounterValues after;
    code = target.read(session, &after);
    if (code != RC_SUCCESS) {
        FailCall(outcome, uri, target.label + " (read back after the reset)", code);
        outcome.table += target.label + ": reset; reading it back failed\n";
        return;
    }
    entry["after"] = ValuesJson(after);
    // With 120 and 9000 before and 0 and 9000 after, this gives "auto-cuts: current 120 -> 0,
    // cumulative 9000 -> 9000".
    outcome.table += target.label + ": current " + std::to_string(before.current) + " -> " +
                     std::to_string(after.current) + ", cumulative " +
                     std::to_string(before.cumulative) + " -> " + std::to_string(after.cumulative) +
                     "\n";
}

// Runs the same list of targets on each device, in the order given, and collects one JSON entry
// per target. A target that fails does not stop those after it.
int RunResets(const GlobalOptions& global, const ResetRequest& request,
              const std::vector<ResetTarget>& targets) {
    return RunOnEachDevice(global, false,
                           [&](const RunContext& context, size_t device, DeviceSession& session,
                               DeviceOutcome& outcome) {
                               Json resets = Json::array();
                               for (const ResetTarget& target : targets) {
                                   // A copy, because the targets are shared by all devices and
                                   // each needs an entry of its own.
                                   Json entry = target.key;
                                   entry["dry_run"] = request.dry_run;
                                   // The default for every early return in ResetOne.
                                   entry["reset"] = false;
                                   ResetOne(target, request, context, context.devices[device],
                                            session, outcome, entry);
                                   resets.push_back(std::move(entry));
                               }
                               outcome.json["resets"] = std::move(resets);
                           });
}

// CLI11 keeps references to these two fields until parsing, so the request must live that long;
// the callbacks' shared pointer sees to it.
void AddConfirmOptions(CLI::App& command, ResetRequest& request) {
    command.add_flag("-y,--yes", request.yes, "Reset without asking (needed off a terminal)");
    command.add_flag("-n,--dry-run", request.dry_run,
                     "Show what would be reset, and the values now, without resetting");
}

}  // namespace

void AddResetCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<ResetRequest>();
    CLI::App* command = app.add_subcommand(
        "reset", "Reset named counters (after a part is replaced); shows before and after");
    command->add_option("COUNTER", request->names, "Counter names: " + CounterNameList())
        ->type_name("")
        ->required()
        ->check(UnknownCounterMessage);
    AddConfirmOptions(*command, *request);
    command->footer(
        "Examples:\n"
        "  prninfo reset auto-cuts -d tcp://192.168.1.40        (asks y/N on a terminal)\n"
        "  prninfo reset auto-cuts head-energization -d tcp://till-1 --yes\n"
        "  prninfo reset line-feeds -d sim: --dry-run");
    command->callback([&global, &runner, request] {
        runner = [&global, request] {
            std::vector<ResetTarget> targets;
            // A name given twice makes two targets, and the second starts from the value the first
            // one left.
            for (const std::string& name : request->names) {
                // The dereference relies on the check on COUNTER, which refuses unknown names
                // during parsing.
                targets.push_back(NamedTarget(*FindCounter(name)));
            }
            return RunResets(global, *request, targets);
        };
    });
}

void AddResetCounterCommand(CLI::App& app, const GlobalOptions& global, Runner& runner) {
    auto request = std::make_shared<ResetRequest>();
    CLI::App* command = app.add_subcommand(
        "reset-counter",
        "Reset any counter by its number (direct command); shows before and after");
    // The range check runs during parsing, so 65536 is refused before any device is opened. Its
    // description is blanked to keep the range from being repeated in the help.
    command->add_option("N", request->number, "Counter number, 0 to 65535")
        ->required()
        ->type_name("")
        ->check(CLI::Range(0u, 65535u).description(""));
    AddConfirmOptions(*command, *request);
    command->footer(
        "Examples:\n"
        "  prninfo reset-counter 50 -d tcp://192.168.1.40 --dry-run\n"
        "  prninfo reset-counter 50 -d tcp://192.168.1.40 --yes");
    command->callback([&global, &runner, request] {
        runner = [&global, request] {
            // The temporary list lives until RunResets returns, which is as long as its reference
            // is used.
            return RunResets(global, *request, {NumberedTarget(request->number)});
        };
    });
}

}  // namespace prninfo::cli
