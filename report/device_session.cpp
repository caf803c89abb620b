// SPDX-License-Identifier: Apache-2.0
#include "device_session.h"

#include <utility>

#include "transport/answer_timing.h"

namespace prninfo::cli {

Result<std::unique_ptr<DeviceSession>> DeviceSession::Open(const std::string& uri,
                                                           const SessionOptions& options) {
    // The deadline bounds the opening too: a connect that is never answered ends with it.
    transport::OpenResult opened = transport::OpenPort(uri, options.deadline);
    if (!opened.Ok()) return opened.TakeFailure();
    // The trace sits next to the link, so that it keeps what the device did, not what the
    // tool made of it.
    std::unique_ptr<transport::Port> link = std::move(opened.Value());
    if (options.wrap_port) link = options.wrap_port(std::move(link));
    auto waits = std::make_unique<transport::AnswerWaitPort>(std::move(link), options.answer_wait);
    transport::AnswerWaitPort* wait_port = waits.get();
    // Next to the library: it keeps what the library itself was handed.
    auto replies = std::make_unique<ReplyCapturePort>(std::move(waits));
    ReplyCapturePort* reply_port = replies.get();
    std::unique_ptr<transport::Port> port = std::move(replies);
    if (options.deadline != std::chrono::steady_clock::time_point::max()) {
        port->SetDeadline(options.deadline);
    }
    PrnInfoHandle handle = Initialize(port.get());
    if (handle == nullptr) return Failure{"out of memory for a library handle"};
    return std::unique_ptr<DeviceSession>(
        new DeviceSession(std::move(port), wait_port, reply_port, handle));
}

DeviceSession::DeviceSession(std::unique_ptr<transport::Port> port,
                             transport::AnswerWaitPort* waits, ReplyCapturePort* replies,
                             PrnInfoHandle handle)
    : m_port(std::move(port)), m_waits(waits), m_replies(replies), m_handle(handle) {}

int32_t DeviceSession::Outcome(int32_t code) {
    return m_waits->TakeGaveUp() && code != RC_SUCCESS ? RC_ERR_NO_RESPONSE : code;
}

// The port goes by the answer times it learns once the device has answered a few times; until
// then a command the device lacks costs the port's longest wait.
int32_t DeviceSession::LearnAnswerTime(int32_t dip_selector) {
    int32_t code = RC_SUCCESS;
    for (int i = 0; i < transport::AnswerTiming::kAnswersToTrust && code == RC_SUCCESS; ++i) {
        PrinterInformationRecord record = {};
        record.nRequestFlags = PIF_FIRMWARE_VERSION;
        code = Outcome(GetPrinterInformation(m_handle, &record, dip_selector));
    }
    return code;
}

DeviceSession::~DeviceSession() {
    Finalize(&m_handle);
}

void DeviceSession::OnProgress(std::function<void(int percent)> progress) {
    m_progress = std::move(progress);
    if (m_progress) {
        RegisterCallback(m_handle, &DeviceSession::ForwardProgress, this);
    } else {
        UnregisterCallback(m_handle);
    }
}

void PRNINFO_CALL DeviceSession::ForwardProgress(int32_t percent, void* session) {
    // Called from inside the library: nothing may escape.
    try {
        auto* self = static_cast<DeviceSession*>(session);
        if (self->m_progress) self->m_progress(percent);
    } catch (...) {
    }
}

}  // namespace prninfo::cli
