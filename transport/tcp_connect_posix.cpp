// SPDX-License-Identifier: Apache-2.0
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "fd_link_posix.h"
#include "system_error.h"
#include "tcp_connect.h"
#include "tcp_resolve.h"

namespace prninfo::transport {
namespace {

// Connects to a host by trying its resolved addresses in turn, all under one deadline, and wraps
// the first connected descriptor in an FdLink. ConnectOne starts a non-blocking connect and polls
// until it finishes; the time left is rounded up to whole milliseconds so that poll does not wake
// just short of the deadline. The reason each tried address failed is kept, and all are thrown
// together when none accepts.
int MillisecondsLeft(Clock::time_point until) {
    auto left = std::chrono::ceil<Milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The descriptor connected, or -1 with *error set.
int ConnectOne(const ResolvedAddress& address, Clock::time_point until, int* error) {
    // The guard closes the descriptor on every early return below.
    FdGuard fd(::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (fd.Get() < 0) {
        *error = errno;
        return -1;
    }
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
        0) {
        // An interrupted connect goes on in the background, so EINTR is waited out just like
        // EINPROGRESS.
        if (errno != EINPROGRESS && errno != EINTR) {
            *error = errno;
            return -1;
        }
        pollfd entry{fd.Get(), POLLOUT, 0};
        int ready = 0;
        // A signal restarts the poll with the time that is left, not with the full wait.
        do {
            ready = ::poll(&entry, 1, MillisecondsLeft(until));
        } while (ready < 0 && errno == EINTR && Clock::now() < until);
        if (ready <= 0) {
            *error = ready == 0 ? ETIMEDOUT : errno;
            return -1;
        }
        // Writable only means that the attempt is over; SO_ERROR says whether it succeeded, with 0
        // for connected.
        socklen_t size = sizeof *error;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, error, &size) != 0) *error = errno;
        if (*error != 0) return -1;
    }
    // Commands are a few bytes each and wait for their reply: send them at once.
    int on = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    return fd.Release();
}

}  // namespace

std::unique_ptr<Link> ConnectTcp(const std::string& host, uint16_t port, Clock::time_point until) {
    Result<std::vector<ResolvedAddress>> resolved = ResolveHost(host, port, until);
    if (!resolved) throw std::runtime_error(resolved.Error());
    const std::vector<ResolvedAddress>& addresses = *resolved;
    std::string failures;
    for (const ResolvedAddress& address : addresses) {
        int error = 0;
        int fd = ConnectOne(address, until, &error);
        if (fd >= 0) {
            // Closes the descriptor if creating the link throws; once the link exists it is the
            // owner, and the guard lets go.
            FdGuard guard(fd);
            auto link = std::make_unique<FdLink>(fd, FdLink::Kind::kSocket);
            guard.Release();
            return link;
        }
        std::string why = error == ETIMEDOUT ? "no answer in time" : SystemErrorText(error);
        failures += (failures.empty() ? "" : "; ") + address.text + ": " + why;
        // The deadline is shared, so once it has passed the remaining addresses are not tried.
        if (Clock::now() >= until) break;
    }
    throw std::runtime_error("cannot connect to port " + std::to_string(port) + " (" + failures +
                             ")");
}

}  // namespace prninfo::transport
