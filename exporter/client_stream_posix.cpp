/*
 * Carries a client's bytes over a POSIX socket, either as they are or through OpenSSL. AcceptTls
 * peeks at the first byte and either hands back a plain stream or makes the socket non-blocking
 * and completes the handshake; PlainStream skips all that. The plain stream leaves its send limit
 * to the kernel, while the TLS one tries OpenSSL first and polls for whatever it asks for. A
 * stream closes its descriptor when destroyed.
 */
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "client_stream.h"

namespace prninfo::cli {
namespace {

using Clock = std::chrono::steady_clock;

// What is left until a deadline, as poll's timeout: 250 ms gives 250, 90 s gives 60000. A deadline
// already past gives 0, a check without waiting, because poll takes a negative timeout as no
// limit.
int Milliseconds(Clock::duration duration) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return ms <= 0 ? 0 : ms > 60000 ? 60000 : static_cast<int>(ms);
}

// 1 ready, 0 not within the wait, -1 failed.
int WaitFor(int fd, short events, int wait_ms) {
    // Ready also covers a hang-up or an error on the socket; the read or write that follows tells
    // which.
    for (;;) {
        pollfd waiting{fd, events, 0};
        const int ready = ::poll(&waiting, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        return ready < 0 ? -1 : ready > 0 ? 1 : 0;
    }
}

class Plain : public ClientStream {
public:
    Plain(int fd, std::chrono::milliseconds part_within) : fd_(fd) {
        // 2500 ms becomes 2 s and 500000 us. After that long without room in the send buffer, send
        // fails and SendAll returns false.
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(part_within.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((part_within.count() % 1000) * 1000);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    ~Plain() override { ::close(fd_); }

    long Receive(char* buffer, size_t size, std::chrono::milliseconds wait) override {
        const int ready = WaitFor(fd_, POLLIN, static_cast<int>(wait.count()));
        if (ready <= 0) return ready == 0 ? kNothingYet : kFailed;
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, size, 0);
            if (got < 0 && errno == EINTR) continue;
            // recv gives 0 at the peer's orderly end, which is the value of kClosed.
            return got < 0 ? kFailed : static_cast<long>(got);
        }
    }
    bool SendAll(const char* data, size_t size) override {
        while (size > 0) {
            const ssize_t sent = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }
    void EndSending() override { ::shutdown(fd_, SHUT_WR); }

private:
    int fd_;
};

// Over a non-blocking socket: OpenSSL says what it waits for, poll waits for it within bounds.
class Tls : public ClientStream {
public:
    Tls(int fd, SSL* ssl, std::chrono::milliseconds part_within)
        : fd_(fd), ssl_(ssl), part_within_(part_within) {}
    ~Tls() override {
        // SSL_set_fd leaves closing the descriptor to the caller, so both are released here.
        SSL_free(ssl_);
        ::close(fd_);
    }

    long Receive(char* buffer, size_t size, std::chrono::milliseconds wait) override {
        // One fixed end for all rounds: a TLS record may arrive in pieces, and each round waits
        // only for the remainder.
        const auto until = Clock::now() + wait;
        for (;;) {
            // SSL_get_error also looks at the thread's error queue, where an older entry would be
            // taken for this call's failure.
            ERR_clear_error();
            // Reading comes before polling because OpenSSL may hold decrypted bytes that poll
            // cannot see on the socket.
            const int got =
                SSL_read(ssl_, buffer, static_cast<int>(size > 1 << 30 ? 1 << 30 : size));
            if (got > 0) return got;
            const int why = SSL_get_error(ssl_, got);
            if (why == SSL_ERROR_ZERO_RETURN) return kClosed;
            const short events = why == SSL_ERROR_WANT_READ    ? POLLIN
                                 : why == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                               : 0;
            // A zero result with SSL_ERROR_SYSCALL is a peer that left without close_notify; it
            // counts as closed.
            if (!events) return why == SSL_ERROR_SYSCALL && got == 0 ? kClosed : kFailed;
            const int ready = WaitFor(fd_, events, Milliseconds(until - Clock::now()));
            if (ready <= 0) return ready == 0 ? kNothingYet : kFailed;
        }
    }
    bool SendAll(const char* data, size_t size) override {
        while (size > 0) {
            ERR_clear_error();
            size_t sent = 0;
            // When OpenSSL asks for a wait, data and size stay as they were, since it wants the
            // same write repeated.
            const int done = SSL_write_ex(ssl_, data, size, &sent);
            if (done == 1) {
                data += sent;
                size -= sent;
                continue;
            }
            if (!WaitAsAsked(SSL_get_error(ssl_, done))) return false;
        }
        return true;
    }
    void EndSending() override {
        ERR_clear_error();
        // 0 means close_notify is sent and the peer's has not come, which is enough here. Below 0
        // it may only need a wait, and gets one more try.
        const int done = SSL_shutdown(ssl_);
        if (done < 0 && WaitAsAsked(SSL_get_error(ssl_, done))) SSL_shutdown(ssl_);
        ::shutdown(fd_, SHUT_WR);
    }

private:
    // One part's time for what OpenSSL is waiting for; false when it is not a wait.
    bool WaitAsAsked(int why) {
        const short events = why == SSL_ERROR_WANT_READ    ? POLLIN
                             : why == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                           : 0;
        return events && WaitFor(fd_, events, static_cast<int>(part_within_.count())) == 1;
    }

    int fd_;
    SSL* ssl_;
    std::chrono::milliseconds part_within_;
};

// A TLS client begins with a handshake record (22); an HTTP one with a method's letters.
bool StartsLikeHttp(int fd, Clock::time_point until) {
    if (WaitFor(fd, POLLIN, Milliseconds(until - Clock::now())) != 1) return false;
    // MSG_PEEK leaves the byte in the socket for whoever reads next. 'G' of GET is 71 and in
    // range; 22 is not. With no byte in time the answer is false, and the handshake then runs into
    // the same deadline.
    unsigned char first = 0;
    const ssize_t got = ::recv(fd, &first, 1, MSG_PEEK);
    return got == 1 && first >= 'A' && first <= 'Z';
}

}  // namespace

std::unique_ptr<ClientStream> PlainStream(int fd, std::chrono::milliseconds part_within) {
    return std::make_unique<Plain>(fd, part_within);
}

Handshake AcceptTls(int fd, const TlsContext& tls, Clock::time_point until,
                    std::chrono::milliseconds part_within, std::unique_ptr<ClientStream>& stream) {
    if (StartsLikeHttp(fd, until)) {
        stream = PlainStream(fd, part_within);
        return Handshake::kPlainHttp;
    }
    SSL* ssl = SSL_new(tls.Native());
    const int flags = ::fcntl(fd, F_GETFL);
    // No stream owns fd yet, so this branch closes it by hand; SSL_free accepts null. The socket
    // turns non-blocking only on the TLS path, as the plain stream relies on blocking sends.
    if (!ssl || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 ||
        SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        ::close(fd);
        return Handshake::kFailed;
    }
    // From here tls_stream owns fd and ssl, so the returns below release both and leave the
    // caller's stream untouched.
    auto tls_stream = std::make_unique<Tls>(fd, ssl, part_within);
    for (;;) {
        ERR_clear_error();
        const int done = SSL_accept(ssl);
        if (done == 1) break;
        const int why = SSL_get_error(ssl, done);
        const short events = why == SSL_ERROR_WANT_READ    ? POLLIN
                             : why == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                           : 0;
        if (!events) return Handshake::kFailed;
        const int ready = WaitFor(fd, events, Milliseconds(until - Clock::now()));
        if (ready == 0) return Handshake::kTooSlow;
        if (ready < 0) return Handshake::kFailed;
    }
    stream = std::move(tls_stream);
    return Handshake::kDone;
}

}  // namespace prninfo::cli
