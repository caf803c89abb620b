// SPDX-License-Identifier: Apache-2.0
// What to check when a device fails: what happened in words, then what to try, for a link that
// cannot be opened, a device that answers nothing, a link that closes and a command left
// unanswered. The result code, where there is one, comes last.
#ifndef PRNINFO_CLI_DEVICE_ADVICE_H
#define PRNINFO_CLI_DEVICE_ADVICE_H

#include <cstdint>
#include <string>

namespace prninfo::cli {

// "Is the printer on? Is 9100 its raw port? ...", for a URI the transport could not open with
// this error; empty when there is nothing worth saying.
std::string OpenAdvice(const std::string& uri, const std::string& error);

// What to check after a code that ended a visit early (the link closed, the device answered
// nothing), or a command that went unanswered; `answered`: whether the device had answered
// anything before. Empty for codes with nothing to check.
std::string StopAdvice(const std::string& uri, int32_t code, bool answered,
                       unsigned answer_wait_ms);

// What a code that ended a visit early says happened: "the link closed", "the device answered
// nothing", "its --timeout ran out" (`timed_out`: the visit's deadline had passed), ...
std::string StopWords(int32_t code, bool answered, bool timed_out = false);

// A failed call in words, what to check, and the code last: "the link closed. Is another program
// connected ...? (-60 RC_ERR_PORT_OFFLINE)".
std::string ExplainedFailure(const std::string& uri, int32_t code, bool answered,
                             unsigned answer_wait_ms);

// "the device does not have this counter (-64 RC_ERR_NO_RESPONSE)", as get and reset say it.
std::string MissingCounterText(int32_t code);

// Whether a counter read that failed with this code shows the device lacks the counter: having
// answered before, it left this one unanswered (as get's reading decides it).
bool CounterLacking(int32_t code, bool answered_before);

}  // namespace prninfo::cli

#endif
