// SPDX-License-Identifier: Apache-2.0
// A port that passes every call through to another port and reports each one, with its bytes,
// status and timing, so that a misbehaving device's traffic can be kept and played back.
#ifndef PRNINFO_TRANSPORT_TRACE_PORT_H
#define PRNINFO_TRANSPORT_TRACE_PORT_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "open_port.h"

namespace prninfo::transport {

struct TraceEvent {
    std::string
        call;  // "Read", "Write", "CheckStatus", "BeginExchange", "EndExchange", "PurgeInput"
    std::string bytes;    // written by the caller (Write) or received (Read), as far as counted
    uint32_t length = 0;  // Write: bytes offered; Read: capacity
    uint32_t count = 0;   // Read and Write: the count the port reported
    uint32_t status = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::duration took{};
};

// Called on the thread that called the port; must not throw.
using TraceSink = std::function<void(const TraceEvent&)>;

// The traced port offers the same printer name as the inner one.
std::unique_ptr<Port> MakeTracePort(std::unique_ptr<Port> inner, TraceSink sink);

}  // namespace prninfo::transport

#endif
