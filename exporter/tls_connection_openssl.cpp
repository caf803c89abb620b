// SPDX-License-Identifier: Apache-2.0
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <optional>

#include "tls_connection.h"

namespace prninfo::cli {
namespace {

using Clock = ClientConnection::Clock;
using Ready = SocketConnection::Ready;

// What OpenSSL waits for before it can go on; nothing when it is not a wait.
std::optional<Ready> WaitOf(int why) {
    if (why == SSL_ERROR_WANT_READ) return Ready::kToRead;
    if (why == SSL_ERROR_WANT_WRITE) return Ready::kToWrite;
    return std::nullopt;
}

// Over the non-blocking socket of a SocketConnection: OpenSSL says what it waits for, the
// connection waits for it within the time given.
class TlsConnection : public ClientConnection {
public:
    TlsConnection(std::unique_ptr<SocketConnection> plain, SSL* ssl)
        : plain_(std::move(plain)), ssl_(ssl) {}
    ~TlsConnection() override { SSL_free(ssl_); }

    Received Receive(char* into, size_t size, size_t* got, Clock::time_point until) override {
        *got = 0;
        for (;;) {
            ERR_clear_error();
            const int n = SSL_read(ssl_, into, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            if (n > 0) {
                *got = static_cast<size_t>(n);
                return Received::kBytes;
            }
            const std::optional<Ready> wait = WaitOf(SSL_get_error(ssl_, n));
            if (!wait) return Received::kClosed;
            const int ready = plain_->WaitReady(*wait, until);
            if (ready == 0) return Received::kTimedOut;
            if (ready < 0) return Received::kClosed;
        }
    }
    bool SendAll(const char* data, size_t size, Clock::time_point until) override {
        while (size > 0) {
            ERR_clear_error();
            size_t sent = 0;
            const int done = SSL_write_ex(ssl_, data, size, &sent);
            if (done == 1) {
                data += sent;
                size -= sent;
                continue;
            }
            const std::optional<Ready> wait = WaitOf(SSL_get_error(ssl_, done));
            if (!wait || plain_->WaitReady(*wait, until) != 1) return false;
        }
        return true;
    }
    // Within the socket's buffer or not at all: a refusal to a client that may not read.
    void SendNow(const std::string& data) override {
        ERR_clear_error();
        size_t sent = 0;
        SSL_write_ex(ssl_, data.data(), data.size(), &sent);
    }
    void Cut() override { plain_->Cut(); }
    // Says the answer is complete (close_notify), then drops what the client still sends.
    void Linger() override {
        ERR_clear_error();
        const int done = SSL_shutdown(ssl_);
        if (done < 0) {
            const std::optional<Ready> wait = WaitOf(SSL_get_error(ssl_, done));
            if (wait &&
                plain_->WaitReady(*wait, Clock::now() + std::chrono::milliseconds(500)) == 1)
                SSL_shutdown(ssl_);
        }
        plain_->Linger();
    }
    const std::string& PeerAddress() const override { return plain_->PeerAddress(); }
    int PeerPort() const override { return plain_->PeerPort(); }
    const std::string& LocalAddress() const override { return plain_->LocalAddress(); }
    int LocalPort() const override { return plain_->LocalPort(); }

private:
    std::unique_ptr<SocketConnection> plain_;
    SSL* ssl_;
};

// A TLS client begins with a handshake record (22); an HTTP one with a method's letters.
bool StartsLikeHttp(SocketConnection& plain, Clock::time_point until) {
    if (plain.WaitReady(Ready::kToRead, until) != 1) return false;
    unsigned char first = 0;
    return plain.PeekByte(&first) && first >= 'A' && first <= 'Z';
}

}  // namespace

Handshake AcceptTls(std::unique_ptr<SocketConnection> plain, const TlsContext& tls,
                    Clock::time_point until, std::unique_ptr<ClientConnection>& connection) {
    SocketConnection& socket = *plain;
    const bool http = StartsLikeHttp(socket, until);
    SSL* ssl = http ? nullptr : SSL_new(tls.Native());
    if (!ssl || SSL_set_fd(ssl, socket.Handle()) != 1) {
        SSL_free(ssl);
        connection = std::move(plain);
        return http ? Handshake::kPlainHttp : Handshake::kFailed;
    }
    connection = std::make_unique<TlsConnection>(std::move(plain), ssl);
    for (;;) {
        ERR_clear_error();
        const int done = SSL_accept(ssl);
        if (done == 1) return Handshake::kDone;
        const std::optional<Ready> wait = WaitOf(SSL_get_error(ssl, done));
        if (!wait) return Handshake::kFailed;
        const int ready = socket.WaitReady(*wait, until);
        if (ready == 0) return Handshake::kTooSlow;
        if (ready < 0) return Handshake::kFailed;
    }
}

}  // namespace prninfo::cli
