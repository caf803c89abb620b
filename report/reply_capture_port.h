// SPDX-License-Identifier: Apache-2.0
// A port between the library and the link that keeps the bytes the library read after its last
// command, so that a tool can check a reply the library reads leniently. It allocates nothing
// once made; a reply longer than it keeps is marked as not kept whole.
#ifndef PRNINFO_REPORT_REPLY_CAPTURE_PORT_H
#define PRNINFO_REPORT_REPLY_CAPTURE_PORT_H

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "transport/forwarding_port.h"

namespace prninfo::cli {

class ReplyCapturePort final : public transport::ForwardingPort {
public:
    explicit ReplyCapturePort(std::unique_ptr<transport::Port> inner);

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;

    // Every byte read since the last write, in order; nothing when there were more than it keeps.
    std::optional<std::string> LastReply() const;

    // Far more than any reply of these devices, junk before it included.
    static constexpr size_t kKept = 16 * 1024;

private:
    std::array<uint8_t, kKept> m_reply{};
    size_t m_length = 0;
    bool m_whole = true;
};

}  // namespace prninfo::cli

#endif
