// SPDX-License-Identifier: Apache-2.0
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "fd_connection_posix.h"
#include "request_gate_listener.h"

namespace prninfo::cli {
namespace {

class PosixListener : public GateListener {
public:
    PosixListener() = default;
    ~PosixListener() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixListener(const PosixListener&) = delete;
    PosixListener& operator=(const PosixListener&) = delete;

    Result<int> Listen(const std::string& host, int port) override;
    bool Listening() const override { return fd_ >= 0; }
    std::unique_ptr<SocketConnection> Accept() override;

private:
    int fd_ = -1;
};

Result<int> PosixListener::Listen(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return Failure{"cannot listen on " + where + ": no such address"};
    std::string error = "no address";
    for (addrinfo* candidate = found; candidate && fd_ < 0; candidate = candidate->ai_next) {
        const int fd = ::socket(candidate->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // Not SO_REUSEPORT: a second exporter on the same port must fail, not share it.
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
            fd_ = fd;
        } else {
            error = std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) return Failure{"cannot listen on " + where + ": " + error};
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

std::unique_ptr<SocketConnection> PosixListener::Accept() {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0) return nullptr;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        // Out of descriptors: the connections being served give theirs back soon.
        if (errno == EMFILE || errno == ENFILE)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return nullptr;
    }
    return std::make_unique<FdConnection>(client);
}

}  // namespace

std::unique_ptr<GateListener> NewGateListener() {
    return std::make_unique<PosixListener>();
}

}  // namespace prninfo::cli
