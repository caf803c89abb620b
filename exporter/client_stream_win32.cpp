/*
 * Carries a client's bytes over a Winsock socket without TLS. PlainStream wraps the socket in an
 * object that polls before it reads, sends in bounded parts and closes the socket when destroyed.
 */
#include <winsock2.h>

#include <algorithm>

#include "client_stream.h"

namespace prninfo::cli {
namespace {

class Plain : public ClientStream {
public:
    Plain(SOCKET socket, std::chrono::milliseconds part_within) : socket_(socket) {
        // Winsock takes this timeout as a DWORD of milliseconds, where 0 would mean no limit,
        // hence at least 1.
        const DWORD ms = static_cast<DWORD>(std::max<int64_t>(part_within.count(), 1));
        ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms),
                     sizeof ms);
    }
    ~Plain() override { ::closesocket(socket_); }

    long Receive(char* buffer, size_t size, std::chrono::milliseconds wait) override {
        WSAPOLLFD waiting{socket_, POLLRDNORM, 0};
        const int ready = ::WSAPoll(&waiting, 1, static_cast<INT>(wait.count()));
        if (ready <= 0) return ready == 0 ? kNothingYet : kFailed;
        // recv takes its length as an int, so one call asks for 1 MiB at most; a result of 0 is
        // the peer's orderly end and equals kClosed.
        const int got =
            ::recv(socket_, buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        return got < 0 ? kFailed : static_cast<long>(got);
    }
    bool SendAll(const char* data, size_t size) override {
        while (size > 0) {
            // 2.5 MiB goes out in at least three calls, and the send timeout applies to each
            // separately.
            const int sent =
                ::send(socket_, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }
    void EndSending() override { ::shutdown(socket_, SD_SEND); }

private:
    SOCKET socket_;
};

}  // namespace

std::unique_ptr<ClientStream> PlainStream(int fd, std::chrono::milliseconds part_within) {
    // Passing through unsigned int keeps a value with the top bit set from being sign-extended to
    // 64 bits.
    return std::make_unique<Plain>(static_cast<SOCKET>(static_cast<unsigned int>(fd)), part_within);
}

// The Windows build loads no TLS context (see web_access_unavailable_win32.cpp), so the gate
// never asks for a handshake.
Handshake AcceptTls(int fd, const TlsContext&, std::chrono::steady_clock::time_point,
                    std::chrono::milliseconds part_within, std::unique_ptr<ClientStream>& stream) {
    stream = PlainStream(fd, part_within);
    return Handshake::kFailed;
}

}  // namespace prninfo::cli
