// SPDX-License-Identifier: Apache-2.0
// --pty: a pseudo-terminal in raw mode whose slave end a serial transport opens like a serial
// port. One session; a client may close and open the slave again and finds the same device.
#ifndef PRNINFO_SIM_PTY_SERVER_POSIX_H
#define PRNINFO_SIM_PTY_SERVER_POSIX_H

#include <memory>
#include <string>

#include "device.h"
#include "faults.h"
#include "hex_log.h"
#include "stop_signal_posix.h"

namespace prninfo::sim {

class PtyServer {
public:
    PtyServer(std::shared_ptr<Device> device, FaultSettings faults, HexLog& log, StopSignal& stop);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Makes the pty; returns the slave's path. Throws std::runtime_error.
    std::string Open();
    // Serves until the stop is requested.
    void Run();

private:
    std::shared_ptr<Device> m_device;
    FaultSettings m_faults;
    HexLog& m_log;
    StopSignal& m_stop;
    int m_master = -1;
    int m_slave = -1;  // held open, so the master never sees a hang-up between clients
};

}  // namespace prninfo::sim

#endif
