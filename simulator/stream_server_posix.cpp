// SPDX-License-Identifier: Apache-2.0
#include "stream_server_posix.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

namespace prninfo::sim {
namespace {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;

// Waits for input (while `wantInput`), room for output (while `wantOutput`), the stop or
// `until`, whichever comes first.
int WaitFor(int fd, int stopFd, bool wantInput, bool wantOutput, std::optional<TimePoint> until,
            pollfd* fds) {
    fds[0] = {fd, static_cast<short>((wantInput ? POLLIN : 0) | (wantOutput ? POLLOUT : 0)), 0};
    fds[1] = {stopFd, POLLIN, 0};
    timespec timeout{};
    timespec* timeoutPointer = nullptr;
    if (until) {
        const auto left = std::max(
            nanoseconds(0), duration_cast<nanoseconds>(*until - std::chrono::steady_clock::now()));
        timeout.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1000000000);
        timeoutPointer = &timeout;
    }
    return ppoll(fds, 2, timeoutPointer, nullptr);
}

// Sends what it can without blocking; the rest waits for the next round.
bool Flush(int fd, std::vector<uint8_t>& pending) {
    while (!pending.empty()) {
        const ssize_t n = ::write(fd, pending.data(), pending.size());
        if (n > 0) {
            pending.erase(pending.begin(), pending.begin() + n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
    return true;
}

}  // namespace

Session::Observer LoggingObserver(HexLog& log, const std::string& tag) {
    return [&log, tag](const Command& command, const std::optional<Bytes>& reply, bool silenced) {
        if (!log.enabled()) return;
        std::string line = tag + " command " +
                           HexBytes(command.bytes.data(), command.bytes.size()) + " (" +
                           DescribeCommand(command) + ") -> ";
        if (reply)
            line += "reply " + HexBytes(reply->data(), reply->size());
        else
            line += silenced ? "silenced" : "no answer";
        log.Line(line);
    };
}

StreamEnd ServeStream(int fd, Session& session, StopSignal& stop, HexLog& log,
                      const std::string& tag, bool honourDrop) {
    RealClock clock;
    std::vector<uint8_t> pending;  // due but not yet taken by the peer
    uint8_t buffer[4096];
    // A client may send its commands and shut its side down at once (printf ... | nc): the
    // replies it asked for still go out before the connection ends.
    bool inputEnded = false;
    for (;;) {
        const TimePoint now = clock.Now();
        while (pending.size() < Session::kMaxQueuedBytes) {
            const size_t due = session.Take(now, buffer, sizeof buffer);
            if (due == 0) break;
            pending.insert(pending.end(), buffer, buffer + due);
        }
        if (!Flush(fd, pending)) return inputEnded ? StreamEnd::PeerClosed : StreamEnd::Failed;
        if (inputEnded && pending.empty() && !session.NextByteTime()) return StreamEnd::PeerClosed;
        if (honourDrop && pending.empty() && session.LinkDown(now)) {
            log.Line(tag + " dropping the link after " + std::to_string(session.Commands()) +
                     " commands");
            return StreamEnd::Dropped;
        }

        // While the peer is not taking what is due, only its readiness can help.
        const std::optional<TimePoint> next =
            pending.empty() ? session.NextByteTime() : std::nullopt;
        pollfd fds[2];
        const int ready = WaitFor(fd, stop.fd(), !inputEnded, !pending.empty(), next, fds);
        if (ready < 0 && errno != EINTR) return StreamEnd::Failed;
        if (stop.Requested()) return StreamEnd::Stopped;
        if (ready <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) {
                inputEnded = true;
                continue;
            }
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return errno == EIO ? StreamEnd::PeerClosed : StreamEnd::Failed;
            }
            if (log.enabled()) log.Line(tag + " in " + HexBytes(buffer, static_cast<size_t>(n)));
            session.Receive(buffer, static_cast<size_t>(n), clock.Now());
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return StreamEnd::PeerClosed;
        }
    }
}

}  // namespace prninfo::sim
