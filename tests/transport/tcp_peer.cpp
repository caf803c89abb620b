#include "tcp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

const std::vector<uint8_t> kLineFeedCommand = {0x1D, 0x67, 0x32, 0x00, 0x14, 0x00};

std::vector<uint8_t> CounterReply(const std::string& digits) {
    std::vector<uint8_t> reply = {0x5F};
    reply.insert(reply.end(), digits.begin(), digits.end());
    reply.push_back(0x00);
    return reply;
}

TcpPeer::TcpPeer(std::function<void(int)> session, bool ipv6) : m_ipv6(ipv6) {
    m_listener = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (ipv6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        size = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof *v4;
    }
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(m_listener, 1) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (m_listener >= 0) close(m_listener);
        throw std::runtime_error("cannot listen on the loopback address");
    }
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    m_thread = std::thread([this, session] {
        pollfd entry{m_listener, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1) return;
        int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        session(connection);
        close(connection);
    });
}

TcpPeer::~TcpPeer() {
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
}

std::string TcpPeer::Uri(const std::string& options) const {
    return std::string(m_ipv6 ? "tcp://[::1]:" : "tcp://127.0.0.1:") + std::to_string(m_port) +
           (options.empty() ? "" : "?" + options);
}

std::vector<uint8_t> TcpPeer::ReadBytes(int connection, size_t count, int timeoutMs) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        pollfd entry{connection, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) != 1) break;
        uint8_t chunk[256];
        ssize_t got = recv(connection, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

void TcpPeer::WriteBytes(int connection, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t put = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) return;
        sent += static_cast<size_t>(put);
    }
}
