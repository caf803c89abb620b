// SPDX-License-Identifier: Apache-2.0
#include "trace_port.h"

#include <algorithm>

#include "forwarding_port.h"

namespace prninfo::transport {

namespace {

using Clock = std::chrono::steady_clock;

// Forwards the port calls below to the inner port and hands the sink one event for each. Every one
// of them goes through Begin, the inner call and End, so the event is timed from just before the
// call and reaches the sink once the call has returned. The caller gets the inner port's status
// unchanged, even when the sink throws.
class TracePort final : public ForwardingPort {
public:
    TracePort(std::unique_ptr<Port> inner, TraceSink sink)
        : ForwardingPort(std::move(inner)), m_sink(std::move(sink)) {}

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override {
        TraceEvent event = Begin("Read");
        event.length = capacity;
        const uint32_t status = Inner().Read(buffer, capacity, count, timeout);
        event.count = count != nullptr ? *count : 0;
        // The reported count may be larger than the buffer, so the copy stops at the capacity,
        // while event.count keeps what the port said. A null count gives 0 and no bytes.
        if (buffer != nullptr) KeepBytes(event, buffer, std::min(event.count, capacity));
        return End(event, status);
    }

    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override {
        TraceEvent event = Begin("Write");
        event.length = length;
        // Everything offered is kept, even if the port then takes less; event.count tells how much
        // it took.
        if (bytes != nullptr) KeepBytes(event, bytes, length);
        const uint32_t status = Inner().Write(bytes, length, count, timeout);
        event.count = count != nullptr ? *count : 0;
        return End(event, status);
    }

    uint32_t CheckStatus() override { return Simple("CheckStatus", &Port::CheckStatus); }
    uint32_t BeginExchange() override { return Simple("BeginExchange", &Port::BeginExchange); }
    uint32_t EndExchange() override { return Simple("EndExchange", &Port::EndExchange); }
    uint32_t PurgeInput() override { return Simple("PurgeInput", &Port::PurgeInput); }

private:
    static TraceEvent Begin(const char* call) {
        TraceEvent event;
        event.call = call;
        event.started = Clock::now();
        return event;
    }

    // The port is called from the library, which no exception may cross: a trace without room for
    // the bytes still records the call.
    static void KeepBytes(TraceEvent& event, const uint8_t* bytes, uint32_t length) noexcept {
        try {
            event.bytes.assign(reinterpret_cast<const char*>(bytes), length);
        } catch (...) {
            event.bytes.clear();
        }
    }

    uint32_t End(TraceEvent& event, uint32_t status) {
        event.status = status;
        // Includes the copy made by KeepBytes, which Read and Write do between Begin and End.
        event.took = Clock::now() - event.started;
        try {
            m_sink(event);
        } catch (...) {
            // A trace that cannot be written must not change what the device answered.
        }
        return status;
    }

    uint32_t Simple(const char* call, uint32_t (Port::*member)()) {
        TraceEvent event = Begin(call);
        // The inner call is an argument, so it has finished before End reads the clock.
        return End(event, (Inner().*member)());
    }

    TraceSink m_sink;
};

}  // namespace

std::unique_ptr<Port> MakeTracePort(std::unique_ptr<Port> inner, TraceSink sink) {
    return std::make_unique<TracePort>(std::move(inner), std::move(sink));
}

}  // namespace prninfo::transport
