// SPDX-License-Identifier: Apache-2.0
#include "request_gate.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "connection_admission.h"
#include "request_gate_listener.h"
#include "request_head.h"
#include "tls_connection.h"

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
          listener(NewGateListener()),
          admission({l.max_connections, l.max_connections_per_client}) {}

    const GateLimits limits;
    const std::shared_ptr<RequestProcessor> processor;
    const std::unique_ptr<GateListener> listener;
    std::atomic<bool> serving{false}, stopping{false};

    mutable std::mutex mutex;
    std::condition_variable left;  // a connection ended
    ConnectionAdmission admission;
    // The connections alive, to cut one that must make room, or those idle at stop.
    std::map<ConnectionAdmission::Id, ClientConnection*> alive;
    std::map<ConnectionAdmission::Id, bool> idle;
    std::shared_ptr<const TlsContext> tls;  // under the mutex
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

// The connection as the request is read from it: TLS after a handshake within the time a head
// has, when the gate has a certificate. False when nothing is to be read from it.
bool Secure(RequestGate::Shared& shared, std::unique_ptr<SocketConnection> plain,
            std::unique_ptr<ClientConnection>& connection) {
    std::shared_ptr<const TlsContext> tls;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        tls = shared.tls;
    }
    if (!tls) {
        connection = std::move(plain);
        return true;
    }
    switch (
        AcceptTls(std::move(plain), *tls, Clock::now() + shared.limits.head_within, connection)) {
        case Handshake::kDone:
            return true;
        case Handshake::kPlainHttp:
            Refuse(*connection, "400 Bad Request",
                   "this exporter speaks HTTPS: use https:// to reach it");
            return false;
        case Handshake::kFailed:
        case Handshake::kTooSlow:
            return false;
    }
    return false;
}

// One connection, on its own thread: its head read, then its request answered. The connection
// lives until it has left the gate's registry, so that nothing cuts it once it is gone.
void ServeConnection(const std::shared_ptr<RequestGate::Shared>& shared, ConnectionAdmission::Id id,
                     std::unique_ptr<SocketConnection> plain) {
    std::unique_ptr<ClientConnection> connection;
    try {
        if (Secure(*shared, std::move(plain), connection)) Answer(*shared, id, *connection);
    } catch (...) {
        // Nothing more to say on this connection.
    }
    Leave(*shared, id);
}

// A new client's place among the connections, or none when there is no room even after
// cutting the one that must make room; a plain client is told why.
std::optional<ConnectionAdmission::Id> Admit(RequestGate::Shared& shared,
                                             SocketConnection& connection) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    const ConnectionAdmission::Decision decision = shared.admission.Admit(connection.PeerAddress());
    if (decision.evicted) {
        auto victim = shared.alive.find(*decision.evicted);
        if (victim != shared.alive.end()) victim->second->Cut();
    }
    if (!decision.admitted) {
        const bool plain = !shared.tls;
        lock.unlock();
        // Before a handshake there is no saying it to a TLS client: it sees the close.
        if (plain)
            connection.SendNow(Refusal(
                "503 Service Unavailable",
                "too many connections at once (" + std::to_string(shared.limits.max_connections) +
                    ", " + std::to_string(shared.limits.max_connections_per_client) +
                    " from one client), all busy; try again"));
        return std::nullopt;
    }
    shared.alive[decision.id] = &connection;
    shared.idle[decision.id] = true;
    return decision.id;
}

// At stop: the connections still waiting for their request end now; those answering get a
// moment to finish.
void Drain(RequestGate::Shared& shared) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (auto& [id, connection] : shared.alive)
        if (shared.idle.count(id)) connection->Cut();
    shared.left.wait_for(lock, kStopWait, [&] { return shared.alive.empty(); });
}

}  // namespace

RequestGate::RequestGate(GateLimits limits, std::shared_ptr<RequestProcessor> processor)
    : shared_(std::make_shared<Shared>(limits, std::move(processor))) {}

RequestGate::~RequestGate() {
    Stop();
}

Result<int> RequestGate::Bind(const std::string& host, int port) {
    return shared_->listener->Listen(host, port);
}

bool RequestGate::Serve() {
    Shared& shared = *shared_;
    if (!shared.listener->Listening()) return false;
    shared.serving = true;
    while (!shared.stopping) {
        std::unique_ptr<SocketConnection> connection = shared.listener->Accept();
        if (!connection) continue;
        const std::optional<ConnectionAdmission::Id> id = Admit(shared, *connection);
        if (!id) continue;
        try {
            std::thread(ServeConnection, shared_, *id, std::move(connection)).detach();
        } catch (const std::system_error&) {
            Leave(shared, *id);
        }
    }
    Drain(shared);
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
