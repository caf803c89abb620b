// SPDX-License-Identifier: Apache-2.0
#include "pty_server_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "session.h"
#include "stream_server_posix.h"

namespace prninfo::sim {

// Serves one simulated device over a pseudo-terminal. Open makes the master and slave pair and has
// to succeed before Run, which passes the master to ServeStream with a single Session until the
// stop is requested. Both descriptors belong to the object and close only when it is destroyed.
PtyServer::PtyServer(std::shared_ptr<Device> device, FaultSettings faults, HexLog& log,
                     StopSignal& stop)
    : m_device(std::move(device)), m_faults(std::move(faults)), m_log(log), m_stop(stop) {}

PtyServer::~PtyServer() {
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
}

std::string PtyServer::Open() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error(std::string("cannot make a pty: ") + std::strerror(errno));
    const char* name = ptsname(m_master);
    if (name == nullptr) throw std::runtime_error("cannot name the pty");
    // Copied at once, because ptsname may return a static buffer that a later call overwrites.
    const std::string path = name;
    m_slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    // Raw: no echo, no line editing, no CR/LF translation; bytes pass as they are.
    termios raw{};
    tcgetattr(m_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);
    // Set on the master alone: a client's own open of the slave keeps its own blocking mode.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return path;
}

void PtyServer::Run() {
    // Made outside the loop, so queued replies and the command count outlast each return of
    // ServeStream.
    Session session(m_device, m_faults);
    const std::string tag = "[pty]";
    session.SetObserver(LoggingObserver(m_log, tag));
    while (!m_stop.Requested()) {
        const StreamEnd end = ServeStream(m_master, session, m_stop, m_log, tag, false);
        if (end == StreamEnd::Stopped) return;
        // The slave we hold keeps the line up; anything else is a short hiccup worth a pause.
        pollfd p{m_stop.fd(), POLLIN, 0};
        // Polls the stop descriptor instead of sleeping, so a stop request cuts the 50 ms short.
        poll(&p, 1, 50);
    }
}

}  // namespace prninfo::sim
