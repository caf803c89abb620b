// SPDX-License-Identifier: Apache-2.0
#include "device_command.h"

#include <exception>
#include <iostream>

#include "data_output.h"
#include "device_advice.h"
#include "format_table.h"
#include "parallel_devices.h"
#include "progress_display.h"
#include "report/device_report.h"
#include "report/exit_status.h"
#include "report/text_escape.h"
#include "report_assessment.h"

namespace prninfo::cli {

namespace {

// progress: 0 to 100 over the whole visit, or empty.
DeviceOutcome RunOne(const RunContext& context, size_t device, const DeviceWork& work,
                     const std::function<void(int)>& progress, Json* device_json) {
    // Failures the visit foresees come back in outcome and device_json; an exception from the work
    // passes through to RunOnEachDevice, which reports it for this device.
    DeviceOutcome outcome;
    const std::string& uri = context.devices[device];
    (*device_json)["uri"] = ValidUtf8(uri);
    SessionOptions options;
    // The time starts before the link is opened, so a slow connection uses up part of --timeout.
    options.deadline = context.DeadlineFromNow();
    options.answer_wait = std::chrono::milliseconds(context.global->answer_wait_ms);
    // The lambda holds a reference to context, which belongs to RunOnEachDevice and so outlives
    // the session.
    options.wrap_port = [&context](std::unique_ptr<transport::Port> port) {
        return context.WrapPort(std::move(port));
    };
    Result<std::unique_ptr<DeviceSession>> opened = DeviceSession::Open(uri, options);
    if (!opened) {
        const std::string& error = opened.Error();
        (*device_json)["transport"] = ValidUtf8(UriScheme(uri));
        (*device_json)["opened"] = false;
        (*device_json)["open_error"] = ValidUtf8(error);
        outcome.exit_status |= kExitOpenFailed;
        outcome.messages.push_back(Error(OpenFailureText(uri, error)));
        // Alone, its message on stderr says it all.
        if (context.devices.size() > 1) {
            outcome.table = "cannot open: " + OpenFailureReason(uri, error) + "\n";
        }
        return outcome;
    }
    const std::unique_ptr<DeviceSession> session = std::move(opened).Value();
    (*device_json)["transport"] = session->port().Transport();
    (*device_json)["opened"] = true;
    // The answer-time request is the first half of the bar, the command the second.
    int half = 0;
    // half is captured by reference, so setting it to 1 below moves the same callback to the
    // second half of the bar: 40 percent shows as 20 before and as 70 after.
    if (progress) session->OnProgress([&](int percent) { progress(half * 50 + percent / 2); });
    // A direct command the device lacks would otherwise cost the library's full wait (30 s for
    // a counter); whatever the answer, the command itself is still sent.
    const int32_t first = session->LearnAnswerTime();
    // A faulty response still proves that something replied. The flag later decides whether
    // silence is put down to the command or to the device.
    outcome.answered = first == RC_SUCCESS || first == RC_ERR_RESPONSE;
    outcome.answer_wait_ms = context.global->answer_wait_ms;
    half = 1;
    work(context, device, *session, outcome);
    // half is declared after session and so destroyed before it; dropping the callback here keeps
    // a closing session from using it.
    session->OnProgress(nullptr);
    if (progress) progress(100);
    // Both conditions are needed: a command that finished late without a failed call gets no
    // timeout message.
    if ((outcome.exit_status & kExitDeviceFailed) != 0 &&
        std::chrono::steady_clock::now() >= options.deadline) {
        outcome.messages.push_back(Error(TimeoutText(uri, context.global->timeout_seconds)));
    }
    return outcome;
}

}  // namespace

// May be called several times in one visit: the status bit stays set, while messages and JSON
// failures add up.
void FailCall(DeviceOutcome& outcome, const std::string& device, const std::string& what,
              int32_t code) {
    outcome.exit_status |= kExitDeviceFailed;
    outcome.messages.push_back(
        Error(TerminalText(device) + ": " + what + ": " +
              ExplainedFailure(device, code, outcome.answered, outcome.answer_wait_ms)));
    // value returns a copy, or an empty array on the first failure, so the extended list has to be
    // stored back.
    Json failures = outcome.json.value("failures", Json::array());
    failures.push_back(FailureJson(what, code));
    outcome.json["failures"] = std::move(failures);
}

// Sets the same status bit as FailCall but gives no advice on the link, since the device did
// answer other commands.
void FailMissingCounter(DeviceOutcome& outcome, const std::string& device, const std::string& what,
                        int32_t code) {
    outcome.exit_status |= kExitDeviceFailed;
    outcome.messages.push_back(
        Error(TerminalText(device) + ": " + what + ": " + MissingCounterText(code)));
    Json failure = FailureJson(what, code);
    // Lets a reader of the JSON tell an absent counter from a failed read.
    failure["missing"] = true;
    Json failures = outcome.json.value("failures", Json::array());
    failures.push_back(std::move(failure));
    outcome.json["failures"] = std::move(failures);
}

int RunOnEachDevice(const GlobalOptions& global, bool parallel, const DeviceWork& work) {
    int status = 0;
    Result<RunContext> prepared = PrepareRun(global, Metrics::NotAllowed);
    // Ends the run before any device is contacted.
    if (!prepared) return CommandLineError(global, prepared.Error());
    const RunContext& context = *prepared;
    const size_t count = context.devices.size();
    // Both vectors get their full size up front: each visit writes only to its own index, so
    // parallel visits share no element and nothing is reallocated under them.
    std::vector<DeviceOutcome> outcomes(count);
    std::vector<Json> devices(count, Json::object());
    // Not while a command may be asking a question on the terminal.
    ProgressDisplay progress(context.devices, parallel && context.show_progress);

    auto show = [&](size_t i) {
        DeviceOutcome& outcome = outcomes[i];
        // Bits from all devices are combined: one that could not be opened (2) and one with a
        // failed command (4) give 6.
        status |= outcome.exit_status;
        ShowMessages(global, outcome.messages);
        if (context.format == OutputFormat::Json) {
            Json document = DocumentFrame(global.argv);
            document["device"] = devices[i];
            // The command's keys are laid over the frame, so a key of the same name would replace
            // the frame's value.
            for (auto& item : outcome.json.items()) document[item.key()] = item.value();
            FinishDocument(document, outcome.exit_status, outcome.messages);
            // With several devices each document is dumped for one line, and the flush lets a
            // reader on a pipe have it as soon as it is written.
            context.Out() << DumpDocument(document, count > 1) << std::endl;
        } else {
            if (count > 1) context.Out() << "=== " << TerminalText(context.devices[i]) << '\n';
            context.Out() << outcome.table << (count > 1 ? "\n" : "") << std::flush;
        }
    };
    auto done = [&](size_t i) {
        // The device's bar is finished before its results are shown, and these go through Above
        // because other bars may still be running.
        progress.Finish(i);
        progress.Above([&] { show(i); });
    };
    // Does not call show, so a device that ended in an exception adds a message and a status bit
    // but no table or document.
    auto failed = [&](size_t i, const char* what) {
        progress.Finish(i);
        status |= kExitInternalError;
        progress.Above([&] {
            ShowMessages(global,
                         {Error(TerminalText(context.devices[i]) + ": internal error: " + what)});
        });
    };
    auto run = [&](size_t i) {
        std::function<void(int)> report;
        // Otherwise report stays empty, which RunOne takes as a sign to install no progress
        // callback.
        if (parallel && context.show_progress) {
            report = [&progress, i](int percent) { progress.Update(i, percent); };
        }
        outcomes[i] = RunOne(context, i, work, report, &devices[i]);
    };
    if (parallel) {
        // The callbacks play the same parts as in the loop below: run visits a device, done shows
        // its results, and failed reports an exception.
        ForEachDevice(count, global.jobs, run, done, failed);
        return FinishDataOutput(global, *context.output, status);
    }
    // One device at a time, in the order given, so that questions on the terminal do not mix. An
    // exception in one visit does not keep the next device from its turn.
    for (size_t i = 0; i < count; ++i) {
        try {
            run(i);
        } catch (const std::exception& e) {
            failed(i, e.what());
            continue;
        }
        // Stands outside the try, so an exception while showing results is not blamed on the
        // device; it leaves this function and ends the run.
        done(i);
    }
    return FinishDataOutput(global, *context.output, status);
}

}  // namespace prninfo::cli
