// SPDX-License-Identifier: Apache-2.0
#include "tcp_server_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "session.h"
#include "stream_server_posix.h"

namespace prninfo::sim {
namespace {

std::string Numeric(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = {};
    uint16_t port = 0;
    if (address.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

// Fills *address only when both host and port are valid. The host is stored without brackets, in
// the numeric form Listen needs.
bool ParseListenAddress(const std::string& text, ListenAddress* address, std::string* error) {
    // The last colon, since an IPv6 host has its own: "[::1]:9100" splits into "[::1]" and "9100".
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        *error = "--listen '" + text + "': give HOST:PORT, e.g. 127.0.0.1:0";
        return false;
    }
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // inet_pton takes numeric addresses and looks up no names, so this one is translated by hand.
    if (host == "localhost") host = "127.0.0.1";
    in6_addr v6{};
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) != 1 && inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
        *error = "--listen '" + text + "': host '" + host +
                 "' is not a numeric IPv4 or IPv6 address (or localhost)";
        return false;
    }
    char* end = nullptr;
    const unsigned long value =
        port.empty() || port.size() > 5 ? 70000ul : std::strtoul(port.c_str(), &end, 10);
    // The digit search refuses what strtoul would let through, such as "+80" or a leading space.
    if (value > 65535 || (end != nullptr && *end != '\0') ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        *error = "--listen '" + text + "': port '" + port + "' is not a number from 0 to 65535";
        return false;
    }
    address->host = host;
    address->port = static_cast<uint16_t>(value);
    return true;
}

TcpServer::TcpServer(std::shared_ptr<Device> device, FaultSettings faults, HexLog& log,
                     StopSignal& stop)
    : m_device(std::move(device)), m_faults(std::move(faults)), m_log(log), m_stop(stop) {}

// Only the listening socket is closed here; each connection's descriptor belongs to the Serve that
// runs it.
TcpServer::~TcpServer() {
    if (m_listen >= 0) close(m_listen);
}

// Returns the address actually bound. On failure it throws and leaves m_listen to the destructor.
std::string TcpServer::Listen(const ListenAddress& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Both pointers view the same storage, and the form of the host decides which one is filled
    // in.
    if (inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(address.port);
        length = sizeof *v4;
    } else {
        inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(address.port);
        length = sizeof *v6;
    }
    m_listen = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    // Lets a restarted server bind its port while old connections are still in TIME_WAIT.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        listen(m_listen, 16) != 0) {
        throw std::runtime_error("cannot listen on " + address.host + ":" +
                                 std::to_string(address.port) + ": " + std::strerror(errno));
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    // Port 0 asks the system to choose, so the real number is known only after bind.
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    return Numeric(bound);
}

// Body of a connection's thread, and owner of `fd`. Each connection has its own Session on the
// shared device. Exceptions are caught and logged here because one that left the thread would end
// the whole process.
void TcpServer::Serve(int fd, const std::string& tag, std::atomic<bool>& done) noexcept {
    try {
        Session session(m_device, m_faults);
        session.SetObserver(LoggingObserver(m_log, tag));
        const StreamEnd end = ServeStream(fd, session, m_stop, m_log, tag, true);
        m_log.Line(tag + (end == StreamEnd::PeerClosed ? " closed by the client"
                          : end == StreamEnd::Dropped  ? " dropped"
                          : end == StreamEnd::Stopped  ? " closed at the stop"
                                                       : " failed"));
    } catch (const std::exception& e) {
        m_log.Line(tag + " ended: " + e.what());
    } catch (...) {
        m_log.Line(tag + " ended");
    }
    close(fd);
    // Frees the place that Run counted before it started this thread.
    --m_active;
    // Comes last: once Run sees it, joining this thread hardly waits.
    done = true;
}

// Accepts clients until the stop, one thread each, then waits for them all. The list of
// connections is used by this thread alone; the others touch only their own `done` flag and
// m_active.
void TcpServer::Run() {
    struct Connection {
        std::thread thread;
        // Shared between the list entry and the thread, so it stays at one address while the
        // vector moves its entries.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections;
    int serial = 0;
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop.fd(), POLLIN, 0}};
        // Waits without a time limit; the stop descriptor is in the set so that a stop wakes it
        // even when no client comes.
        const int ready = poll(fds, 2, -1);
        if (m_stop.Requested()) break;
        if (ready <= 0 || !(fds[0].revents & POLLIN)) continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // Non-blocking from the start, because ServeStream relies on a write that returns when the
        // peer is slow.
        const int fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        // The client may be gone again before it is accepted; that must not end the server.
        if (fd < 0) continue;
        const std::string tag = "[tcp " + std::to_string(++serial) + " " + Numeric(peer) + "]";
        // Accepted first and then closed, so the client sees a closed connection instead of
        // waiting in the backlog.
        if (m_active >= kMaxConnections) {
            m_log.Line(tag + " refused: " + std::to_string(kMaxConnections) +
                       " connections are open");
            close(fd);
            continue;
        }
        const int yes = 1;
        // Small replies leave at the moment they are due instead of being held back to be joined
        // with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Counted before the thread exists, as Serve may finish and count down at once.
        ++m_active;
        m_log.Line(tag + " connected");
        // Threads that have ended are joined here, so a long run keeps few of them.
        for (auto it = connections.begin(); it != connections.end();) {
            if (*it->done) {
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        try {
            connections.reserve(connections.size() + 1);  // no throw once the thread runs
            auto done = std::make_shared<std::atomic<bool>>(false);
            // The tag and flag are captured by value; Serve's references point to the thread's own
            // copies, which live as long as it runs.
            std::thread thread([this, fd, tag, done] { Serve(fd, tag, *done); });
            connections.push_back({std::move(thread), done});
        } catch (const std::exception& e) {
            // No thread for it (the system's limit): this client goes, the others stay.
            m_log.Line(tag + " refused: " + e.what());
            close(fd);
            // Serve never ran, so its closing and counting down are done here.
            --m_active;
        }
    }
    // The same stop ends each ServeStream, so these joins finish. They must come before Run
    // returns, since the threads still use this object.
    for (auto& c : connections) c.thread.join();
}

}  // namespace prninfo::sim
