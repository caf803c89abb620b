// SPDX-License-Identifier: Apache-2.0
// A device that plays back a trace of prninfo --trace: each command it is sent is looked up among
// the recorded writes, and the reads recorded after it come back with their bytes and statuses,
// each taking as long as it took then. So the traffic of a misbehaving printer, slowness
// included, sent in as a file, can be reproduced anywhere.
#ifndef PRNINFO_SIM_TRACE_REPLAY_H
#define PRNINFO_SIM_TRACE_REPLAY_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "printer_name_pool.h"
#include "prninfo_port.h"

namespace prninfo::sim {

struct TracedCall {
    std::string call;  // "Read", "Write", "CheckStatus", ...
    std::string bytes;
    uint32_t count = 0;
    uint32_t status = 0;
    std::chrono::microseconds took{0};  // how long the call took
};

class TraceReplayPort : public CDevicePort {
public:
    using Clock = std::chrono::steady_clock;

    // paced: each read and write takes as long as it was recorded to; else none waits.
    TraceReplayPort(std::vector<TracedCall> calls, const std::string* name, bool paced = true);
    virtual ~TraceReplayPort();

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override;
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override;

    // No recorded wait goes past it.
    void SetDeadline(Clock::time_point deadline) { m_deadline = deadline; }

private:
    size_t FindWrite(const std::string& bytes) const;
    void Take(const TracedCall& call) const;

    std::vector<TracedCall> m_calls;
    size_t m_next = 0;             // the next recorded call a command may be matched to
    std::deque<size_t> m_replies;  // the recorded reads that answer the last command
    std::unique_ptr<PrinterNameSlot> m_name;
    const bool m_paced;
    Clock::time_point m_deadline = Clock::time_point::max();
};

// True for the targets "replay" and "replay?...".
bool IsTraceReplayTarget(const std::string& target);

// The trace file a replay target reads; empty when the target is no replay or names none.
std::string TraceReplayFile(const std::string& target);

// target: "replay?file=PATH[&device=URI][&timing=recorded|none]", values %-encoded where they
// hold & or %. Without device=, the first device of the file; timing=none answers at once. nullptr
// and *error set when the file cannot be read or holds no such device.
std::unique_ptr<TraceReplayPort> OpenTraceReplay(const std::string& target, std::string* error);

}  // namespace prninfo::sim

#endif
