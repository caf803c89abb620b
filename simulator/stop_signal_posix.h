// SPDX-License-Identifier: Apache-2.0
// SIGINT and SIGTERM turned into a readable descriptor, so every wait of the servers can include
// it and the process stops cleanly from any of them.
#ifndef PRNINFO_SIM_STOP_SIGNAL_POSIX_H
#define PRNINFO_SIM_STOP_SIGNAL_POSIX_H

namespace prninfo::sim {

class StopSignal {
public:
    // Installs the handlers (and ignores SIGPIPE, so a peer that goes away is an error, not a
    // death). One per process.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    int fd() const { return m_read; }
    bool Requested() const;
    void Request();

private:
    int m_read = -1;
};

}  // namespace prninfo::sim

#endif
