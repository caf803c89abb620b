// SPDX-License-Identifier: Apache-2.0
// A Link over a non-blocking POSIX file descriptor: a socket, a terminal or a character device.
#ifndef PRNINFO_TRANSPORT_FD_LINK_POSIX_H
#define PRNINFO_TRANSPORT_FD_LINK_POSIX_H

#include "link.h"

namespace prninfo::transport {

class FdLink final : public Link {
public:
    enum class Kind { kSocket, kTerminal, kDevice };

    // Takes the descriptor (made non-blocking here) and closes it when destroyed.
    FdLink(int fd, Kind kind);
    ~FdLink() override;
    FdLink(const FdLink&) = delete;
    FdLink& operator=(const FdLink&) = delete;

    LinkEvent Receive(uint8_t* buffer, size_t capacity, size_t* received,
                      Clock::time_point until) override;
    LinkEvent Send(const uint8_t* bytes, size_t length, size_t* sent,
                   Clock::time_point until) override;
    LinkEvent Discard() override;
    LinkEvent State() override;

    int Fd() const { return m_fd; }

private:
    enum class Ready { kYes, kTimedOut, kFailed };
    Ready WaitFor(short events, Clock::time_point until);
    long ReadSome(uint8_t* buffer, size_t capacity);
    bool EndsAt(long got) const;
    LinkEvent EventOfFailure(int code);

    int m_fd;
    Kind m_kind;
};

// A descriptor-level wrapper that closes on destruction unless released; used while opening.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard();
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

}  // namespace prninfo::transport

#endif
