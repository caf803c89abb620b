// SPDX-License-Identifier: Apache-2.0
// Serves one session over one descriptor (a TCP connection or a pty master): what the client
// writes goes to the session, replies go out when the session's clock says they arrive.
#ifndef PRNINFO_SIM_STREAM_SERVER_POSIX_H
#define PRNINFO_SIM_STREAM_SERVER_POSIX_H

#include <string>

#include "clock.h"
#include "hex_log.h"
#include "session.h"
#include "stop_signal_posix.h"

namespace prninfo::sim {

enum class StreamEnd { PeerClosed, Stopped, Dropped, Failed };

// Returns when the peer closes, the stop is requested, the session's link drops (only when
// `honourDrop`) or the descriptor fails. `tag` prefixes the log lines.
StreamEnd ServeStream(int fd, Session& session, StopSignal& stop, HexLog& log,
                      const std::string& tag, bool honourDrop);

// Observer that writes each command and its fate to the log.
Session::Observer LoggingObserver(HexLog& log, const std::string& tag);

}  // namespace prninfo::sim

#endif
