// SPDX-License-Identifier: Apache-2.0
// TLS over an accepted client connection, for a web configuration with a certificate; over the
// socket's own waits (SocketConnection), the same on every system that has the TLS library.
#ifndef PRNINFO_EXPORTER_TLS_CONNECTION_H
#define PRNINFO_EXPORTER_TLS_CONNECTION_H

#include <chrono>
#include <memory>

#include "client_connection.h"
#include "socket_connection.h"
#include "tls_context.h"

namespace prninfo::cli {

enum class Handshake { kDone, kPlainHttp, kFailed, kTooSlow };

// The TLS handshake over `plain` by `until`; `connection` holds the connection after it, whatever
// came of it (its socket is still the one of `plain`, to cut it): kDone, the TLS connection;
// kPlainHttp, the plain one, as the client spoke HTTP without TLS, to say so in HTTP.
Handshake AcceptTls(std::unique_ptr<SocketConnection> plain, const TlsContext& tls,
                    ClientConnection::Clock::time_point until,
                    std::unique_ptr<ClientConnection>& connection);

}  // namespace prninfo::cli

#endif
