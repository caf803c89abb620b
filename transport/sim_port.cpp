// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "answer_timing.h"
#include "link_status.h"
#include "port_openers.h"
#include "simulator/in_process_port.h"
#include "simulator/trace_replay.h"

namespace prninfo::transport {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The in-process device's timeout=: no wait on it goes longer.
constexpr SteadyClock::duration kLongestWait = std::chrono::milliseconds(2000);

// The in-process simulator or a trace replay behind the same Port as every link, keeping the
// deadline's status the same as the other ports'. Device: the simulated device or the replay.
template <typename Device>
class DevicePort : public Port {
public:
    DevicePort(std::string uri, std::unique_ptr<Device> device)
        : m_uri(std::move(uri)), m_device(std::move(device)) {
        m_hNameProvider = m_device->m_hNameProvider;
        m_pfnGetPrinterName = m_device->m_pfnGetPrinterName;
    }

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override {
        if (PastDeadline()) return Deadline(count);
        return m_device->Read(buffer, capacity, count, timeout);
    }
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override {
        if (PastDeadline()) return Deadline(count);
        return m_device->Write(bytes, length, count, timeout);
    }
    uint32_t CheckStatus() override {
        return PastDeadline() ? PortStatusOf(LinkEvent::kDeadline) : m_device->CheckStatus();
    }
    uint32_t BeginExchange() override { return m_device->BeginExchange(); }
    uint32_t EndExchange() override { return m_device->EndExchange(); }
    uint32_t PurgeInput() override { return m_device->PurgeInput(); }

    std::string Uri() const override { return m_uri; }
    std::string Transport() const override { return "sim"; }
    void SetDeadline(SteadyClock::time_point deadline) override {
        m_deadline = deadline;
        m_device->SetDeadline(deadline);
    }

protected:
    bool PastDeadline() const { return SteadyClock::now() >= m_deadline; }
    static uint32_t Deadline(uint32_t* count) {
        if (count != nullptr) *count = 0;
        return PortStatusOf(LinkEvent::kDeadline);
    }

    std::string m_uri;
    std::unique_ptr<Device> m_device;
    SteadyClock::time_point m_deadline = SteadyClock::time_point::max();
};

// A replay gives back the reads that were recorded, with their timing: what the link did then.
using ReplayPort = DevicePort<sim::TraceReplayPort>;

// The simulated device under the same rules for late and stale replies as a link: reads wait for
// a due reply as long as this device's answers have been taking, and what is left of an earlier
// reply is dropped before the next command. The simulated device shows what is on its way, so
// nothing is waited for when nothing is.
class SimulatorPort final : public DevicePort<sim::InProcessPort> {
public:
    SimulatorPort(std::string uri, std::unique_ptr<sim::InProcessPort> device)
        : DevicePort(std::move(uri), std::move(device)),
          m_timing({std::chrono::milliseconds(100), std::chrono::milliseconds(20), kLongestWait}) {}

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override {
        if (PastDeadline()) return Deadline(count);
        uint32_t status = m_device->Read(buffer, capacity, count, timeout);
        while (status == PORT_ERR_NO_DATA && m_timing.ReplyDue() && WaitForNextByte()) {
            status = m_device->Read(buffer, capacity, count, timeout);
        }
        if (count == nullptr || buffer == nullptr) return status;
        if (*count > 0) {
            GatherRest(buffer, capacity, count, timeout);
            TakeAnswerForCopy(buffer, capacity, count, timeout);
            const bool cutShort = *count == capacity && buffer[*count - 1] != 0x00;
            const SteadyClock::time_point now = m_device->clock().Now();
            m_timing.Received(buffer, *count, now, now, cutShort);
        } else if (status == PORT_ERR_NO_DATA) {
            m_timing.NothingCame();
        }
        return status;
    }

    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override {
        if (PastDeadline()) return Deadline(count);
        DropStale();
        if (PastDeadline()) return Deadline(count);
        const uint32_t status = m_device->Write(bytes, length, count, timeout);
        if (count != nullptr && *count > 0) {
            m_timing.CommandSent(m_device->clock().Now(), bytes, std::min(*count, length));
        }
        return status;
    }

    uint32_t PurgeInput() override {
        TakeArrived(false);
        return m_device->PurgeInput();
    }

    SteadyClock::duration ReplyHorizon() const override { return m_timing.Horizon(); }

private:
    sim::Session& Session() { return m_device->session(); }

    // Sleeps until the next byte comes or the first-byte wait ends; false once it has ended.
    bool WaitForNextByte() {
        sim::Clock& clock = m_device->clock();
        const SteadyClock::time_point until = std::min(m_timing.FirstByteBy(), m_deadline);
        if (clock.Now() >= until) return false;
        const std::optional<SteadyClock::time_point> next = Session().NextByteTime();
        clock.SleepUntil(next && *next < until ? *next : until);
        return true;
    }

    // As over a link: the rest of a reply that comes within the quiet gap joins it, so that a
    // reply sent in pieces is handed over whole.
    void GatherRest(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
        sim::Clock& clock = m_device->clock();
        const SteadyClock::time_point gatherBy = clock.Now() + kLongestWait;
        while (*count < capacity && buffer[*count - 1] != 0x00) {
            const SteadyClock::time_point quietBy =
                std::min({clock.Now() + m_timing.Gap(), gatherBy, m_deadline});
            const std::optional<SteadyClock::time_point> next = Session().NextByteTime();
            if (!next || *next > quietBy) return;
            clock.SleepUntil(*next);
            uint32_t more = 0;
            const uint32_t status =
                m_device->Read(buffer + *count, capacity - *count, &more, timeout);
            if (status != PORT_OK || more == 0) return;
            *count += more;
        }
    }

    // As over a link: a reply may begin with a copy of the last one, and what follows it, or
    // comes while its first byte is waited for, is this command's answer.
    void TakeAnswerForCopy(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
        for (int copies = 0; copies < 4; ++copies) {
            const size_t copy = m_timing.LeadingCopy(buffer, *count);
            if (copy == 0) return;
            if (copy < *count) {
                std::memmove(buffer, buffer + copy, *count - copy);
                *count -= static_cast<uint32_t>(copy);
            } else if (!TakeAnswerAfter(buffer, capacity, count, timeout)) {
                return;
            }
            GatherRest(buffer, capacity, count, timeout);
        }
    }

    // The copy in the buffer is replaced with what comes while the answer's first byte is waited
    // for.
    bool TakeAnswerAfter(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
        if (*count >= capacity) return false;
        const SteadyClock::time_point until = std::min(m_timing.FirstByteBy(), m_deadline);
        const std::optional<SteadyClock::time_point> next = Session().NextByteTime();
        if (!next || *next > until) return false;
        m_device->clock().SleepUntil(*next);
        uint32_t more = 0;
        const uint32_t status = m_device->Read(buffer + *count, capacity - *count, &more, timeout);
        if (status != PORT_OK || more == 0) return false;
        std::memmove(buffer, buffer + *count, more);
        *count = more;
        return true;
    }

    void TakeArrived(bool watched) {
        uint8_t sink[256];
        for (int i = 0; i < 1024; ++i) {
            const SteadyClock::time_point now = m_device->clock().Now();
            const size_t got = Session().Take(now, sink, sizeof sink);
            if (got == 0) return;
            m_timing.StaleCame(sink, got, now, watched);
        }
    }

    void DropStale() {
        TakeArrived(false);
        sim::Clock& clock = m_device->clock();
        const SteadyClock::time_point giveUpAt = clock.Now() + kLongestWait;
        for (int i = 0; i < 100000; ++i) {
            const SteadyClock::time_point until =
                std::min({m_timing.StaleUntil(), giveUpAt, m_deadline});
            const std::optional<SteadyClock::time_point> next = Session().NextByteTime();
            if (clock.Now() >= until || !next || *next > until) break;
            clock.SleepUntil(*next);
            TakeArrived(true);
        }
        m_timing.Settled();
    }

    AnswerTiming m_timing;
};

}  // namespace

std::unique_ptr<Port> OpenSimPort(const DeviceUri& uri) {
    std::string error;
    if (sim::IsTraceReplayTarget(uri.target)) {
        std::unique_ptr<sim::TraceReplayPort> replay = sim::OpenTraceReplay(uri.target, &error);
        if (replay == nullptr) throw UriError(uri.text + ": " + error);
        return std::make_unique<ReplayPort>(uri.text, std::move(replay));
    }
    std::unique_ptr<sim::InProcessPort> device = sim::OpenInProcessPort(uri.target, &error);
    if (device == nullptr) throw UriError(uri.text + ": " + (error.empty() ? "bad target" : error));
    return std::make_unique<SimulatorPort>(uri.text, std::move(device));
}

}  // namespace prninfo::transport
