// SPDX-License-Identifier: Apache-2.0
// A one-connection TCP peer on 127.0.0.1 whose behaviour each test scripts, for the link faults a
// printer cannot be told to make (a reply cut mid-block, a close at a chosen moment, endless
// bytes).
#ifndef PRNINFO_TEST_TCP_PEER_H
#define PRNINFO_TEST_TCP_PEER_H

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A connected socket: a descriptor, or a Winsock SOCKET.
using Connection = intptr_t;

class TcpPeer {
public:
    // session runs on the peer's thread with the accepted connection; the peer closes it after.
    // ipv6: listen on [::1] instead of 127.0.0.1 (throws when the host has no IPv6 loopback).
    explicit TcpPeer(std::function<void(Connection connection)> session, bool ipv6 = false);
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Uri(const std::string& options = "") const;

    // Helpers for sessions, each bounded by timeoutMs.
    static std::vector<uint8_t> ReadBytes(Connection connection, size_t count,
                                          int timeoutMs = 2000);
    // False once the other side is gone.
    static bool WriteBytes(Connection connection, const std::vector<uint8_t>& bytes);
    // Until the other side has taken in everything written (true), or timeoutMs passed.
    static bool WaitUntilReceived(Connection connection, int timeoutMs = 2000);
    // A loopback port where nothing listens (bound once, then let go).
    static uint16_t UnusedPort();

private:
    Connection m_listener = -1;
    uint16_t m_port = 0;
    bool m_ipv6 = false;
    std::thread m_thread;
};

// The line-feed counter command and a reply to it.
extern const std::vector<uint8_t> kLineFeedCommand;
std::vector<uint8_t> CounterReply(const std::string& digits);

#endif
