#include <stdexcept>

#include "link_status.h"
#include "port_openers.h"
#include "simulator/in_process_port.h"
#include "simulator/trace_replay.h"

namespace prninfo::transport {
namespace {

// The in-process simulator behind the same Port as every link: it waits and gathers as a link
// does, so this only forwards, and keeps the deadline's status the same as the other ports'.
// Device: the simulated device or the trace replay.
template <typename Device>
class SimPort final : public Port {
public:
    SimPort(std::string uri, std::unique_ptr<Device> device)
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
    void SetDeadline(std::chrono::steady_clock::time_point deadline) override {
        m_deadline = deadline;
        m_device->SetDeadline(deadline);
    }

private:
    bool PastDeadline() const { return std::chrono::steady_clock::now() >= m_deadline; }
    static uint32_t Deadline(uint32_t* count) {
        if (count != nullptr) *count = 0;
        return PortStatusOf(LinkEvent::kDeadline);
    }

    std::string m_uri;
    std::unique_ptr<Device> m_device;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
};

}  // namespace

std::unique_ptr<Port> OpenSimPort(const DeviceUri& uri) {
    std::string error;
    if (sim::IsTraceReplayTarget(uri.target)) {
        std::unique_ptr<sim::TraceReplayPort> replay = sim::OpenTraceReplay(uri.target, &error);
        if (replay == nullptr) throw UriError(uri.text + ": " + error);
        return std::make_unique<SimPort<sim::TraceReplayPort>>(uri.text, std::move(replay));
    }
    std::unique_ptr<sim::InProcessPort> device = sim::OpenInProcessPort(uri.target, &error);
    if (device == nullptr) throw UriError(uri.text + ": " + (error.empty() ? "bad target" : error));
    return std::make_unique<SimPort<sim::InProcessPort>>(uri.text, std::move(device));
}

}  // namespace prninfo::transport
