// SPDX-License-Identifier: Apache-2.0
#include "stop_signal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace prninfo::sim {
namespace {

// Global because a signal handler receives no object to work on.
int g_write = -1;

// Uses only write, which is allowed in a handler, and restores errno for the code it interrupted.
extern "C" void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (g_write >= 0) (void)!write(g_write, &byte, 1);
    errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot make the stop pipe");
    for (int fd : fds) {
        // Non-blocking, so the handler cannot hang on a full pipe; a lost byte is harmless then,
        // as the pipe is already readable.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    m_read = fds[0];
    g_write = fds[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

StopSignal::~StopSignal() {
    // Default handling returns before the descriptors close.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(m_read);
    close(g_write);
    g_write = -1;
}

bool StopSignal::Requested() const {
    pollfd p{m_read, POLLIN, 0};
    // The byte is never read, so a stop stays visible to every waiter.
    return poll(&p, 1, 0) > 0;
}

void StopSignal::Request() {
    OnStopSignal(0);
}

}  // namespace prninfo::sim
