// SPDX-License-Identifier: Apache-2.0
// A CDevicePort over a simulated device in the same process, for sim: URIs and for tests of the
// real library. It reads as a transport over a real link does: the first read after a write waits
// up to `wait` for the first byte, then gathers until the line has been quiet for `gap` (or the
// gathered bytes end with 00); nothing gives PORT_ERR_NO_DATA. A write first drops what has
// arrived unread: nothing sent before a command answers it. The faults may make it give the
// statuses a real port gives: partial writes, busy writes, pending reads, a link not ready.
#ifndef PRNINFO_SIM_IN_PROCESS_PORT_H
#define PRNINFO_SIM_IN_PROCESS_PORT_H

#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "device.h"
#include "faults.h"
#include "printer_name_pool.h"
#include "prninfo_port.h"
#include "session.h"

namespace prninfo::sim {

class InProcessPort : public CDevicePort {
public:
    InProcessPort(std::shared_ptr<Device> device, FaultSettings faults, ReadRules rules,
                  std::shared_ptr<Clock> clock);
    virtual ~InProcessPort();

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override;
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override;

    // No wait goes past it; reads and writes after it fail with PORT_ERR_IO_5 (-50).
    void SetDeadline(TimePoint deadline);

    const std::string& PrinterName() const { return m_device->profile().printerName; }
    const Profile& profile() const { return m_device->profile(); }
    Device& device() { return *m_device; }
    Session& session() { return m_session; }
    Clock& clock() { return *m_clock; }

private:
    uint32_t ReadUnguarded(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout);
    uint32_t WriteUnguarded(const uint8_t* bytes, uint32_t length, uint32_t* count,
                            uint32_t timeout);
    uint32_t CheckStatusUnguarded();
    uint32_t PurgeInputUnguarded();
    uint32_t LinkDownStatus() const;
    uint32_t BusyStatus() const;
    // With pending reads: more of a reply is on its way.
    bool StillComing() const;
    bool PastDeadline(TimePoint now) const { return m_hasDeadline && now >= m_deadline; }
    TimePoint Bounded(TimePoint when) const;

    std::shared_ptr<Device> m_device;
    std::shared_ptr<Clock> m_clock;
    Session m_session;
    ReadRules m_rules;
    PrinterNameSlot m_nameSlot;
    bool m_awaitingFirstByte = false;
    bool m_hasDeadline = false;
    TimePoint m_deadline{};
};

// target: what follows "sim:" in a URI, e.g. "", "receipt58", "slip-micr?answer=5&jitter=2",
// "/path/profile.json?silent=info:45". Real time. nullptr and *error set on a bad target.
std::unique_ptr<InProcessPort> OpenInProcessPort(const std::string& target, std::string* error);
// The same on a clock of the caller's, for tests.
std::unique_ptr<InProcessPort> OpenInProcessPort(const std::string& target, std::string* error,
                                                 std::shared_ptr<Clock> clock);

std::vector<std::string> BuiltinProfileNames();

}  // namespace prninfo::sim

#endif
