// SPDX-License-Identifier: Apache-2.0
// One open device: its port and one library handle over it, released together.
#ifndef PRNINFO_REPORT_DEVICE_SESSION_H
#define PRNINFO_REPORT_DEVICE_SESSION_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "prninfo.h"
#include "reply_capture_port.h"
#include "transport/answer_wait_port.h"
#include "transport/open_port.h"
#include "transport/result.h"

namespace prninfo::cli {

struct SessionOptions {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds answer_wait = transport::kDefaultAnswerWait;
    std::function<std::unique_ptr<transport::Port>(std::unique_ptr<transport::Port>)> wrap_port;
};

class DeviceSession {
public:
    // Fails when the URI is refused, the device cannot be opened or no handle can be made.
    static Result<std::unique_ptr<DeviceSession>> Open(const std::string& uri,
                                                       const SessionOptions& options);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    PrnInfoHandle handle() const { return m_handle; }
    // The code of the last library call as it happened: a given-up wait is no answer (-64).
    int32_t Outcome(int32_t code);
    transport::Port& port() const { return *m_port; }
    // The bytes of the last library call's reply as the library received them; nothing when
    // they were too many to keep.
    std::optional<std::string> LastReply() const { return m_replies->LastReply(); }

    // A few short requests, so that the device shows how fast it answers: a later command it
    // lacks is then given up on soon, not after the library's full wait. Returns the outcome of
    // the last one (they stop at the first that fails).
    int32_t LearnAnswerTime(int32_t dip_selector = 0);

    // Receives the library's progress reports (0 to 100 per call); empty to stop.
    void OnProgress(std::function<void(int percent)> progress);

private:
    DeviceSession(std::unique_ptr<transport::Port> port, transport::AnswerWaitPort* waits,
                  ReplyCapturePort* replies, PrnInfoHandle handle);
    static void PRNINFO_CALL ForwardProgress(int32_t percent, void* session);

    std::unique_ptr<transport::Port> m_port;
    transport::AnswerWaitPort* m_waits;  // inside m_port
    ReplyCapturePort* m_replies;         // m_port itself
    PrnInfoHandle m_handle;
    std::function<void(int)> m_progress;
};

}  // namespace prninfo::cli

#endif
