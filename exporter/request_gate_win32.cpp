// Brings windows.h after itself; windows.h first would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <system_error>
#include <thread>

#include "client_stream.h"
#include "exclusive_port.h"
#include "request_gate.h"
#include "request_head.h"
#include "transport/system_error.h"
#include "transport/tcp_resolve.h"

// Winsock's handles are kernel handles, whose values fit in 32 bits: the gate keeps them in the
// int the header has, as on POSIX.
namespace prninfo::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kListenLookupTime{10};

SOCKET AsSocket(int fd) {
    return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(static_cast<unsigned int>(fd));
}

int AsInt(SOCKET socket) {
    return socket == INVALID_SOCKET ? -1 : static_cast<int>(socket);
}

class Socket {
public:
    explicit Socket(SOCKET socket = INVALID_SOCKET) : socket_(socket) {}
    ~Socket() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET Get() const { return socket_; }

private:
    SOCKET socket_;
};

bool SendAll(SOCKET socket, const char* data, size_t size) {
    while (size > 0) {
        const int sent = ::send(socket, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool Refuse(SOCKET socket, const char* status, const std::string& reason) {
    const std::string answer = Refusal(status, reason);
    return SendAll(socket, answer.data(), answer.size());
}

SOCKET ConnectBackend(int port) {
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return socket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(socket);
        return INVALID_SOCKET;
    }
    return socket;
}

// One connection: its head checked and passed on, the server's answer passed back. The Windows
// build has no TLS: every client speaks plain HTTP.
void Pass(SOCKET client_socket, int backend_port, const GateLimits& limits,
          const std::atomic<bool>& stopping) {
    std::unique_ptr<ClientStream> client = PlainStream(AsInt(client_socket), limits.answer_taken);
    auto refuse = [&](const char* status, const std::string& reason) {
        const std::string answer = Refusal(status, reason);
        if (client->SendAll(answer.data(), answer.size())) CloseGently(*client);
    };
    std::string head, forwarded;
    switch (ReadHead(*client, limits.max_head, Clock::now() + limits.head_within, stopping, head)) {
        case Head::kWhole:
            break;
        case Head::kTooLarge:
            return refuse("431 Request Header Fields Too Large",
                          "request head longer than " + std::to_string(limits.max_head) + " bytes");
        case Head::kTooSlow:
            return refuse("408 Request Timeout",
                          "request head not complete within " + Seconds(limits.head_within));
        case Head::kGone:
            return;
    }
    if (!ForwardedHead(head, forwarded))
        return refuse("413 Payload Too Large", "the exporter takes no request body");
    Socket backend(ConnectBackend(backend_port));
    if (backend.Get() == INVALID_SOCKET ||
        !SendAll(backend.Get(), forwarded.data(), forwarded.size()))
        return refuse("503 Service Unavailable", "the exporter is stopping");
    char buffer[16384];
    for (;;) {
        const int got = ::recv(backend.Get(), buffer, sizeof buffer, 0);
        if (got == 0) return client->EndSending();
        if (got < 0 || !client->SendAll(buffer, static_cast<size_t>(got))) return;
    }
}

bool StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

RequestGate::RequestGate(GateLimits limits) : limits_(limits) {}

RequestGate::~RequestGate() {
    Stop();
    if (listener_ >= 0) ::closesocket(AsSocket(listener_));
}

Result<int> RequestGate::Bind(const std::string& host, int port) {
    const std::string where = host + ":" + std::to_string(port);
    if (!StartWinsock()) return Failure{"cannot listen on " + where + ": Winsock did not start"};
    const Result<std::vector<transport::ResolvedAddress>> found =
        transport::ResolveHost(host, static_cast<uint16_t>(port), Clock::now() + kListenLookupTime);
    if (!found) return Failure{"cannot listen on " + where + ": no such address"};
    std::string error = "no address";
    for (const transport::ResolvedAddress& candidate : *found) {
        if (listener_ >= 0) break;
        const SOCKET socket = ::socket(candidate.family, SOCK_STREAM, IPPROTO_TCP);
        if (socket == INVALID_SOCKET) continue;
        KeepPortExclusive(static_cast<intptr_t>(socket));
        const auto* address = reinterpret_cast<const sockaddr*>(&candidate.address);
        if (::bind(socket, address, static_cast<int>(candidate.length)) == 0 &&
            ::listen(socket, 128) == 0) {
            listener_ = AsInt(socket);
        } else {
            error = transport::SystemErrorText(::WSAGetLastError());
            ::closesocket(socket);
        }
    }
    if (listener_ < 0) return Failure{"cannot listen on " + where + ": " + error};
    sockaddr_storage bound{};
    int length = sizeof bound;
    ::getsockname(AsSocket(listener_), reinterpret_cast<sockaddr*>(&bound), &length);
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void RequestGate::Serve(int backend_port) {
    while (!stopping_ && listener_ >= 0) {
        WSAPOLLFD waiting{AsSocket(listener_), POLLRDNORM, 0};
        if (::WSAPoll(&waiting, 1, 100) <= 0) continue;
        const SOCKET client = ::accept(AsSocket(listener_), nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            // Out of buffers or handles: the connections being served give theirs back soon.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (connections_ >= limits_.max_connections) {
            lock.unlock();
            Refuse(client, "503 Service Unavailable",
                   "too many connections at once (" + std::to_string(limits_.max_connections) +
                       "); try again");
            ::closesocket(client);
            continue;
        }
        ++connections_;
        lock.unlock();
        try {
            const int fd = AsInt(client);
            std::thread([this, fd, backend_port] { Connection(fd, backend_port); }).detach();
        } catch (const std::system_error&) {
            Refuse(client, "503 Service Unavailable", "no thread for the connection; try again");
            ::closesocket(client);
            std::lock_guard<std::mutex> relock(mutex_);
            --connections_;
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return connections_ == 0; });
}

void RequestGate::Stop() {
    stopping_ = true;
}

void RequestGate::SetTls(std::shared_ptr<const TlsContext> tls) {
    std::lock_guard<std::mutex> lock(mutex_);
    tls_ = std::move(tls);
}

void RequestGate::Connection(int client, int backend_port) {
    try {
        Pass(AsSocket(client), backend_port, limits_, stopping_);
    } catch (...) {
        // Nothing more to say on this connection.
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --connections_;
    idle_.notify_all();
}

}  // namespace prninfo::cli
