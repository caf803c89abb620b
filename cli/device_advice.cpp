// SPDX-License-Identifier: Apache-2.0
#include "device_advice.h"

#include "format_table.h"
#include "prninfo.h"
#include "report/device_report.h"
#include "report/result_code_names.h"
#include "transport/uri.h"

namespace prninfo::cli {

namespace {

// Picks the words for a failed device. OpenAdvice goes by the URI's scheme and the text of the
// transport's error; the other functions go by the result code and by whether the device had
// answered before. ExplainedFailure joins what happened, the advice from StopAdvice and the code.
// Error texts are matched by case-sensitive fragments, so rewording an error elsewhere can
// silently change the advice given here.
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string TcpAdvice(const transport::DeviceUri& uri, const std::string& error) {
    const std::string port = std::to_string(uri.tcpPort);
    if (Contains(error, "does not resolve")) {
        return "Is the host name right? tcp://ADDRESS needs no name server.";
    }
    // A refusal means the host was reached, so the advice turns from the address to the port.
    if (Contains(error, "refused")) {
        return "Something at " + uri.target + " answered, but not on port " + port + ": is " +
               port + " the printer's raw port (9100 on most)? Is another program connected " +
               "to it (most printers take one connection at a time)?";
    }
    // Any other error, such as a timeout, leaves both the address and the port in doubt.
    return "Is the printer on and on this network, and is " + uri.target + " its address? Is " +
           port + " its raw port (9100 on most)?";
}

std::string LocalAdvice(const std::string& error) {
    if (Contains(error, "no such device") || Contains(error, "cannot find")) {
        return "Is it plugged in and switched on? prninfo scan lists the ports of this machine.";
    }
    // A COM port another program holds is refused as access denied.
    if (Contains(error, "in use") || Contains(error, "busy") || Contains(error, "Busy") ||
        Contains(error, "Access is denied")) {
        // "busy" and "Busy" are both tested because Contains distinguishes case.
        return "Is another program using it?";
    }
    return {};
}

// Compares the first seven characters, the length of "serial:"; a shorter URI is simply unequal.
bool OnSerialLink(const std::string& uri) {
    return uri.compare(0, 7, "serial:") == 0;
}

}  // namespace

std::string OpenAdvice(const std::string& uri, const std::string& error) {
    Result<transport::DeviceUri> parsed = transport::ParseUri(uri);
    if (!parsed) return {};  // the refusal says what is wrong with it
    if (parsed->scheme == "tcp") return TcpAdvice(*parsed, error);
    if (parsed->scheme == "serial" || parsed->scheme == "usblp" || parsed->scheme == "usb")
        return LocalAdvice(error);
    // Other schemes, such as sim, get no advice.
    return {};
}

std::string StopWords(int32_t code, bool answered, bool timed_out) {
    // After the deadline every port call fails as an I/O error.
    if (timed_out && code == RC_ERR_PORT_IO) return "its --timeout ran out";
    switch (code) {
        case RC_ERR_PORT_OFFLINE:
            return "the link closed";
        case RC_ERR_NO_RESPONSE:
            return answered ? "the device stopped answering" : "the device answered nothing";
        case RC_ERR_PORT_BUSY:
            return "the port stayed busy";
        case RC_ERR_PORT_DEVICE:
            return "the device went away";
        case RC_ERR_MEMORY:
            return "memory ran out";
        // Also takes RC_ERR_PORT_IO when the deadline had not passed.
        default:
            return "the link failed";
    }
}

std::string StopAdvice(const std::string& uri, int32_t code, bool answered,
                       unsigned answer_wait_ms) {
    if (code == RC_ERR_PORT_OFFLINE) {
        return "Is another program connected to the printer (most take one connection at a "
               "time)? Is its cable in, or did it restart?";
    }
    if (code != RC_ERR_NO_RESPONSE) return {};
    // The suggested wait is four times the current one, but 2000 ms for anything under a second:
    // 300 suggests 2000, and 1500 suggests 6000.
    if (answered) {
        return "The device does not seem to have it, or took longer than --answer-wait (" +
               std::to_string(answer_wait_ms) + " ms): try --answer-wait " +
               std::to_string(answer_wait_ms < 1000 ? 2000 : answer_wait_ms * 4) + ".";
    }
    std::string advice = "Is it on and connected?";
    // On a serial line a wrong baud rate can look like a device that is silent.
    if (OnSerialLink(uri)) {
        advice +=
            " Is the baud rate its own (serial:PATH?baud=N; prninfo scan --probe tries the "
            "common ones)?";
    }
    return advice;
}

std::string ExplainedFailure(const std::string& uri, int32_t code, bool answered,
                             unsigned answer_wait_ms) {
    const std::string advice = StopAdvice(uri, code, answered, answer_wait_ms);
    // A command a device leaves unanswered after answering others is just that.
    const bool stop = code == RC_ERR_PORT_OFFLINE || (code == RC_ERR_NO_RESPONSE && !answered);
    // Silence after earlier answers is not a stop, so it takes the general meaning of its code,
    // and StopAdvice then suggests a longer wait. Silence from the start takes the words of
    // StopWords.
    const std::string words = stop ? StopWords(code, answered) : ResultCodeMeaning(code);
    return words + (advice.empty() ? "" : ". " + advice) + " " + CodeInParentheses(code);
}

std::string MissingCounterText(int32_t code) {
    return "the device does not have this counter " + CodeInParentheses(code);
}

// Silence from a device that never answered says something about the link and nothing about the
// counter, hence the second condition.
bool CounterLacking(int32_t code, bool answered_before) {
    // An answer that does not parse is a failure, never a counter the device lacks.
    return code == RC_ERR_NO_RESPONSE && answered_before;
}

}  // namespace prninfo::cli
