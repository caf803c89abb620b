// SPDX-License-Identifier: Apache-2.0
// The Windows build has no TLS library: no TlsContext loads there
// (web_access_unavailable_win32.cpp), so the gate never comes to a handshake. Should one be asked
// for, the connection just closes.
#include "tls_connection.h"

namespace prninfo::cli {

Handshake AcceptTls(std::unique_ptr<SocketConnection> plain, const TlsContext&,
                    ClientConnection::Clock::time_point,
                    std::unique_ptr<ClientConnection>& connection) {
    connection = std::move(plain);
    return Handshake::kFailed;
}

}  // namespace prninfo::cli
