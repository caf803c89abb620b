// SPDX-License-Identifier: Apache-2.0
#include "reply_capture_port.h"

#include <algorithm>
#include <cstring>

namespace prninfo::cli {

// Forwards reads and writes to the inner port and copies what each read delivered into one fixed
// buffer. A write starts the next reply by clearing that record before it is forwarded, so even a
// failed write drops the old reply.
ReplyCapturePort::ReplyCapturePort(std::unique_ptr<transport::Port> inner)
    : ForwardingPort(std::move(inner)) {}

uint32_t ReplyCapturePort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                                 uint32_t timeout) {
    m_length = 0;
    m_whole = true;
    return Inner().Write(bytes, length, count, timeout);
}

uint32_t ReplyCapturePort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count,
                                uint32_t timeout) {
    const uint32_t status = Inner().Read(buffer, capacity, count, timeout);
    if (buffer == nullptr || count == nullptr) return status;
    const size_t received = std::min(*count, capacity);
    // m_length never passes kKept, so the subtraction cannot wrap: with 16000 bytes held, 384 more
    // fit and 385 do not. Once m_whole is false it stays so until the next write.
    if (received > kKept - m_length) {
        m_whole = false;
    } else if (received > 0) {
        std::memcpy(m_reply.data() + m_length, buffer, received);
        m_length += received;
    }
    return status;
}

std::optional<std::string> ReplyCapturePort::LastReply() const {
    if (!m_whole) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(m_reply.data()), m_length);
}

}  // namespace prninfo::cli
