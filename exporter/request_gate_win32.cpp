// SPDX-License-Identifier: Apache-2.0
// Brings windows.h after itself; windows.h first would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "connection_admission.h"
#include "request_gate.h"
#include "request_head.h"
#include "socket_connection_win32.h"
#include "transport/system_error.h"

namespace prninfo::cli {
namespace {

using Clock = std::chrono::steady_clock;

// How long Serve() waits after Stop() for connections still answering.
constexpr std::chrono::seconds kStopWait{2};
// How long a refusal may take to leave.
constexpr std::chrono::seconds kRefusalWithin{2};

std::string Refusal(const char* status, const std::string& reason) {
    const std::string body = reason + "\n";
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff"
           "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void Refuse(ClientConnection& connection, const char* status, const std::string& reason) {
    const std::string answer = Refusal(status, reason);
    if (connection.SendAll(answer.data(), answer.size(), Clock::now() + kRefusalWithin))
        connection.Linger();
}

std::string Within(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

}  // namespace

struct RequestGate::Shared {
    Shared(GateLimits l, std::shared_ptr<RequestProcessor> p)
        : limits(l),
          processor(std::move(p)),
          admission({l.max_connections, l.max_connections_per_client}) {}
    ~Shared() {
        if (listener != INVALID_SOCKET) ::closesocket(listener);
    }

    const GateLimits limits;
    const std::shared_ptr<RequestProcessor> processor;
    SOCKET listener = INVALID_SOCKET;
    std::atomic<bool> serving{false}, stopping{false};

    mutable std::mutex mutex;
    std::condition_variable left;  // a connection ended
    ConnectionAdmission admission;
    // The connections alive, to cut one that must make room, or those idle at stop.
    std::map<ConnectionAdmission::Id, ClientConnection*> alive;
    std::map<ConnectionAdmission::Id, bool> idle;
    std::shared_ptr<const TlsContext> tls;  // kept only: the Windows build has no TLS
};

namespace {

void Leave(RequestGate::Shared& shared, ConnectionAdmission::Id id) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.admission.Leave(id);
    shared.alive.erase(id);
    shared.idle.erase(id);
    shared.left.notify_all();
}

// The request of a connection: its head read within its bounds, then answered.
void Answer(RequestGate::Shared& shared, ConnectionAdmission::Id id, ClientConnection& connection) {
    const GateLimits& limits = shared.limits;
    std::string head, sound;
    const HeadRead read =
        ReadHead(connection, limits.max_head, Clock::now() + limits.head_within, head);
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.admission.Busy(id);
        shared.idle.erase(id);
    }
    switch (read) {
        case HeadRead::kWhole:
            break;
        case HeadRead::kTooLarge:
            return Refuse(connection, "431 Request Header Fields Too Large",
                          "request head longer than " + std::to_string(limits.max_head) + " bytes");
        case HeadRead::kTooSlow:
            return Refuse(connection, "408 Request Timeout",
                          "request head not complete within " + Within(limits.head_within));
        case HeadRead::kGone:
            return;
    }
    bool accepts_gzip = false;
    if (SoundHead(head, sound, &accepts_gzip) == HeadCheck::kHasBody)
        return Refuse(connection, "413 Payload Too Large", "the exporter takes no request body");
    shared.processor->Process(connection, sound, accepts_gzip);
    connection.Linger();
}

bool StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// One connection, on its own thread: its head read, then its request answered. The connection
// lives until it has left the gate's registry, so that nothing cuts it once it is gone.
void ServeConnection(const std::shared_ptr<RequestGate::Shared>& shared, ConnectionAdmission::Id id,
                     std::unique_ptr<SocketConnection> connection) {
    try {
        Answer(*shared, id, *connection);
    } catch (...) {
        // Nothing more to say on this connection.
    }
    Leave(*shared, id);
}

}  // namespace

RequestGate::RequestGate(GateLimits limits, std::shared_ptr<RequestProcessor> processor)
    : shared_(std::make_shared<Shared>(limits, std::move(processor))) {}

RequestGate::~RequestGate() {
    Stop();
}

Result<int> RequestGate::Bind(const std::string& host, int port) {
    if (!StartWinsock()) return Failure{"cannot listen: Winsock did not start"};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return Failure{"cannot listen on " + where + ": no such address"};
    std::string error = "no address";
    SOCKET& listener = shared_->listener;
    for (addrinfo* candidate = found; candidate && listener == INVALID_SOCKET;
         candidate = candidate->ai_next) {
        const SOCKET socket = ::socket(candidate->ai_family, SOCK_STREAM, IPPROTO_TCP);
        if (socket == INVALID_SOCKET) continue;
        // Windows' SO_REUSEADDR would let another program take the port: a second exporter on
        // the same port must fail, not share it.
        BOOL on = TRUE;
        ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on);
        if (::bind(socket, candidate->ai_addr, static_cast<int>(candidate->ai_addrlen)) == 0 &&
            ::listen(socket, 128) == 0) {
            listener = socket;
        } else {
            error = transport::SystemErrorText(::WSAGetLastError());
            ::closesocket(socket);
        }
    }
    ::freeaddrinfo(found);
    if (listener == INVALID_SOCKET) return Failure{"cannot listen on " + where + ": " + error};
    sockaddr_storage bound{};
    int length = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

bool RequestGate::Serve() {
    Shared& shared = *shared_;
    if (shared.listener == INVALID_SOCKET) return false;
    shared.serving = true;
    while (!shared.stopping) {
        WSAPOLLFD waiting{shared.listener, POLLRDNORM, 0};
        if (::WSAPoll(&waiting, 1, 100) <= 0) continue;
        const SOCKET client = ::accept(shared.listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            // Out of buffers or handles: the connections being served give theirs back soon.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        auto connection = std::make_unique<SocketConnection>(client);
        std::unique_lock<std::mutex> lock(shared.mutex);
        const ConnectionAdmission::Decision decision =
            shared.admission.Admit(connection->PeerAddress());
        if (decision.evicted) {
            auto victim = shared.alive.find(*decision.evicted);
            if (victim != shared.alive.end()) victim->second->Cut();
        }
        if (!decision.admitted) {
            lock.unlock();
            connection->SendNow(Refusal(
                "503 Service Unavailable",
                "too many connections at once (" + std::to_string(shared.limits.max_connections) +
                    ", " + std::to_string(shared.limits.max_connections_per_client) +
                    " from one client), all busy; try again"));
            continue;
        }
        shared.alive[decision.id] = connection.get();
        shared.idle[decision.id] = true;
        lock.unlock();
        try {
            std::thread(ServeConnection, shared_, decision.id, std::move(connection)).detach();
        } catch (const std::system_error&) {
            Leave(shared, decision.id);
        }
    }
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (auto& [id, connection] : shared.alive)
        if (shared.idle.count(id)) connection->Cut();
    shared.left.wait_for(lock, kStopWait, [&] { return shared.alive.empty(); });
    shared.serving = false;
    return true;
}

bool RequestGate::Serving() const {
    return shared_->serving;
}

void RequestGate::Stop() {
    shared_->stopping = true;
}

void RequestGate::SetTls(std::shared_ptr<const TlsContext> tls) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->tls = std::move(tls);
}

size_t RequestGate::Connections() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->alive.size();
}

}  // namespace prninfo::cli
