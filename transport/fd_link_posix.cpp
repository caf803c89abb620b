// SPDX-License-Identifier: Apache-2.0
#include "fd_link_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "system_error.h"

namespace prninfo::transport {
namespace {

// Input dropped by one purge at most, so a device that never stops cannot hold it.
constexpr int kDiscardReads = 64;

// The time left until then, in the form ppoll takes. A moment already past gives zero, because
// ppoll refuses a negative interval; 1.5 s left becomes tv_sec 1 and tv_nsec 500000000.
timespec TimeLeft(Clock::time_point until) {
    auto left = until - Clock::now();
    if (left < Clock::duration::zero()) left = Clock::duration::zero();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec interval{};
    interval.tv_sec = static_cast<time_t>(ns / 1000000000);
    interval.tv_nsec = static_cast<long>(ns % 1000000000);
    return interval;
}

}  // namespace

FdGuard::~FdGuard() {
    if (m_fd >= 0) ::close(m_fd);
}

FdLink::FdLink(int fd, Kind kind) : m_fd(fd), m_kind(kind) {
    int flags = ::fcntl(m_fd, F_GETFL);
    // The other status flags are kept. Receive and Send try first and wait afterwards, so without
    // O_NONBLOCK the try itself could block past until.
    if (flags >= 0) ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
}

FdLink::~FdLink() {
    ::close(m_fd);
}

FdLink::Ready FdLink::WaitFor(short events, Clock::time_point until) {
    // Bounded by time: each pass either returns or waits out what is left.
    for (;;) {
        pollfd entry{m_fd, events, 0};
        // Worked out anew on each pass, so a signal that interrupts the wait does not lengthen it.
        timespec left = TimeLeft(until);
        int ready = ::ppoll(&entry, 1, &left, nullptr);
        // A hang-up or an error also counts as ready: the caller's next read or write then learns
        // what happened. POLLNVAL means the descriptor is not open, so another try would be
        // pointless.
        if (ready > 0) return (entry.revents & POLLNVAL) ? Ready::kFailed : Ready::kYes;
        if (ready == 0) return Ready::kTimedOut;
        if (errno != EINTR) return Ready::kFailed;
        if (Clock::now() >= until) return Ready::kTimedOut;
    }
}

long FdLink::ReadSome(uint8_t* buffer, size_t capacity) {
    if (m_kind == Kind::kSocket) return ::recv(m_fd, buffer, capacity, 0);
    return ::read(m_fd, buffer, capacity);
}

// A terminal whose other side went away reports EIO; its hang-up says what it really is.
LinkEvent FdLink::EventOfFailure(int code) {
    if (code == EIO && m_kind != Kind::kSocket) {
        pollfd entry{m_fd, POLLIN, 0};
        // The zero timeout only looks, and poll reports POLLHUP and POLLERR even when not asked
        // for. An EIO without either goes on to the general mapping.
        if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR))) {
            return LinkEvent::kDeviceGone;
        }
    }
    return EventOfSystemError(code);
}

// The printer class device reads 0 bytes when the printer sent an empty packet; it reports its
// going away as ENODEV. Elsewhere 0 bytes is the end.
bool FdLink::EndsAt(long got) const {
    return got == 0 && m_kind != Kind::kDevice;
}

LinkEvent FdLink::Receive(uint8_t* buffer, size_t capacity, size_t* received,
                          Clock::time_point until) {
    *received = 0;
    // Reads before it waits, so an until already past still collects the bytes that are there;
    // LinkPort passes Clock::time_point{} for just that.
    for (;;) {
        long got = ReadSome(buffer, capacity);
        if (got > 0) {
            *received = static_cast<size_t>(got);
            return LinkEvent::kOk;
        }
        if (EndsAt(got)) return LinkEvent::kEndOfStream;
        if (got < 0 && errno == EINTR) continue;
        // The got < 0 test matters: an empty packet from a kDevice gives 0, leaves errno unset,
        // and must go on to the wait below.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return EventOfFailure(errno);
        // Bounded even where the wait keeps saying ready and the read keeps finding nothing.
        if (Clock::now() >= until) return LinkEvent::kOk;
        Ready ready = WaitFor(POLLIN, until);
        if (ready == Ready::kTimedOut) return LinkEvent::kOk;
        if (ready == Ready::kFailed) return LinkEvent::kDeviceGone;
    }
}

LinkEvent FdLink::Send(const uint8_t* bytes, size_t length, size_t* sent, Clock::time_point until) {
    *sent = 0;
    // A short write moves *sent on and the rest is tried at once; the clock is read only when
    // nothing was taken. If 60 of 100 bytes go before time runs out, *sent is 60 and the result
    // kWritePartial. A length of 0 gives kOk without a system call.
    while (*sent < length) {
        // MSG_NOSIGNAL makes a closed peer show as EPIPE instead of a SIGPIPE, which by default
        // ends the process.
        long put = m_kind == Kind::kSocket
                       ? ::send(m_fd, bytes + *sent, length - *sent, MSG_NOSIGNAL)
                       : ::write(m_fd, bytes + *sent, length - *sent);
        if (put > 0) {
            *sent += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return EventOfFailure(errno);
        Ready ready = Clock::now() >= until ? Ready::kTimedOut : WaitFor(POLLOUT, until);
        if (ready == Ready::kTimedOut) {
            return *sent > 0 ? LinkEvent::kWritePartial : LinkEvent::kWriteStalled;
        }
        if (ready == Ready::kFailed) return LinkEvent::kDeviceGone;
    }
    return LinkEvent::kOk;
}

LinkEvent FdLink::Discard() {
    // Empties the terminal's input queue in one call; the loop below then takes what arrives after
    // it.
    if (m_kind == Kind::kTerminal) ::tcflush(m_fd, TCIFLUSH);
    uint8_t sink[4096];
    // At most 64 reads of 4096 bytes, 262144 in all; an interrupted read uses up a pass too.
    // Reaching the bound still gives kOk, though input may remain.
    for (int i = 0; i < kDiscardReads; ++i) {
        long got = ReadSome(sink, sizeof sink);
        if (got > 0) continue;
        if (EndsAt(got)) return LinkEvent::kEndOfStream;
        // Only a kDevice gets here with 0: an empty packet ends the purge rather than being read
        // past.
        if (got == 0) return LinkEvent::kOk;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return LinkEvent::kOk;
        return EventOfFailure(errno);
    }
    return LinkEvent::kOk;
}

LinkEvent FdLink::State() {
    pollfd entry{m_fd, POLLIN, 0};
    // No event means nothing is known to be wrong, and a failed poll is treated the same way.
    if (::poll(&entry, 1, 0) <= 0) return LinkEvent::kOk;
    if (entry.revents & POLLNVAL) return LinkEvent::kDeviceGone;
    if (m_kind == Kind::kSocket) {
        if (entry.revents & POLLERR) {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size);
            // Reading SO_ERROR also clears it, so the error is reported from this one reading;
            // POLLERR with no code left counts as a reset.
            return error != 0 ? EventOfSystemError(error) : LinkEvent::kReset;
        }
        uint8_t peek = 0;
        // Readable may mean data or the peer's close, and only a read tells them apart. MSG_PEEK
        // leaves the byte in place for Receive.
        long got = ::recv(m_fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0) return LinkEvent::kEndOfStream;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return EventOfSystemError(errno);
        }
        return LinkEvent::kOk;
    }
    // A hang-up counts here even while unread input is waiting.
    if (entry.revents & (POLLHUP | POLLERR)) return LinkEvent::kDeviceGone;
    return LinkEvent::kOk;
}

}  // namespace prninfo::transport
