// A device that plays back a trace of prninfo --trace: each command it is sent is looked up among
// the recorded writes, and the reads recorded after it come back with their bytes and statuses.
// So the traffic of a misbehaving printer, sent in as a file, can be reproduced anywhere.
#ifndef PRNINFO_SIM_TRACE_REPLAY_H
#define PRNINFO_SIM_TRACE_REPLAY_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "printer_name_slot.h"
#include "prninfo_port.h"

namespace prninfo::sim {

struct TracedCall {
    std::string call;  // "Read", "Write", "CheckStatus", ...
    std::string bytes;
    uint32_t count = 0;
    uint32_t status = 0;
};

class TraceReplayPort : public CDevicePort {
public:
    TraceReplayPort(std::vector<TracedCall> calls, const std::string* name);
    virtual ~TraceReplayPort();

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override;
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override;

private:
    size_t FindWrite(const std::string& bytes) const;

    std::vector<TracedCall> m_calls;
    size_t m_next = 0;             // the next recorded call a command may be matched to
    std::deque<size_t> m_replies;  // the recorded reads that answer the last command
    std::unique_ptr<PrinterNameSlot> m_name;
};

// True for the targets "replay" and "replay?...".
bool IsTraceReplayTarget(const std::string& target);

// target: "replay?file=PATH[&device=URI]", values %-encoded where they hold & or %. Without
// device=, the first device of the file. nullptr and *error set when the file cannot be read or
// holds no such device.
std::unique_ptr<TraceReplayPort> OpenTraceReplay(const std::string& target, std::string* error);

}  // namespace prninfo::sim

#endif
