// SPDX-License-Identifier: Apache-2.0
// --listen HOST:PORT: any number of connections at once (up to a limit), each its own session on
// the one shared device.
#ifndef PRNINFO_SIM_TCP_SERVER_POSIX_H
#define PRNINFO_SIM_TCP_SERVER_POSIX_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "device.h"
#include "faults.h"
#include "hex_log.h"
#include "stop_signal_posix.h"

namespace prninfo::sim {

struct ListenAddress {
    std::string host;  // numeric IPv4 or IPv6
    uint16_t port = 0;
};

// "127.0.0.1:0", "localhost:9100", "[::1]:9100"; false and *error naming the part that is wrong.
bool ParseListenAddress(const std::string& text, ListenAddress* address, std::string* error);

class TcpServer {
public:
    TcpServer(std::shared_ptr<Device> device, FaultSettings faults, HexLog& log, StopSignal& stop);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds and listens; returns "HOST:PORT" as bound. Throws std::runtime_error.
    std::string Listen(const ListenAddress& address);
    // Accepts until the stop is requested, then waits for every connection to end.
    void Run();

    static constexpr int kMaxConnections = 64;

private:
    // One connection's thread, to its end; never throws.
    void Serve(int fd, const std::string& tag, std::atomic<bool>& done) noexcept;

    std::shared_ptr<Device> m_device;
    FaultSettings m_faults;
    HexLog& m_log;
    StopSignal& m_stop;
    int m_listen = -1;
    std::atomic<int> m_active{0};
};

}  // namespace prninfo::sim

#endif
