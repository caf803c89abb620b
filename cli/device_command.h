// SPDX-License-Identifier: Apache-2.0
// The frame of a command that talks to each device over its own session: open, run, show the
// outcome as a table or a JSON document, combine the exit statuses.
#ifndef PRNINFO_CLI_DEVICE_COMMAND_H
#define PRNINFO_CLI_DEVICE_COMMAND_H

#include <functional>
#include <string>

#include "report/device_session.h"
#include "report/format_json.h"
#include "report/global_options.h"
#include "report/messages.h"
#include "run_context.h"

namespace prninfo::cli {

struct DeviceOutcome {
    // Whether the device answered the first request: a command it then leaves unanswered is one
    // it lacks, or one slower than --answer-wait.
    bool answered = false;
    unsigned answer_wait_ms = 0;
    int exit_status = 0;
    Messages messages;
    std::string table;           // for stdout in table format
    Json json = Json::object();  // merged into the device's JSON document
};

using DeviceWork = std::function<void(const RunContext& context, size_t device,
                                      DeviceSession& session, DeviceOutcome& outcome)>;

// Parallel: one thread per device (--jobs); otherwise one device after the other on this thread,
// as a command that asks the user must.
int RunOnEachDevice(const GlobalOptions& global, bool parallel, const DeviceWork& work);

// "URI: counter 50: the link closed. Is another program ...? (-60 RC_ERR_PORT_OFFLINE)", as an
// error of the outcome.
void FailCall(DeviceOutcome& outcome, const std::string& device, const std::string& what,
              int32_t code);

// "URI: auto-cuts: the device does not have this counter (-64 RC_ERR_NO_RESPONSE)", as get says
// it, and a failure marked missing.
void FailMissingCounter(DeviceOutcome& outcome, const std::string& device, const std::string& what,
                        int32_t code);

}  // namespace prninfo::cli

#endif
