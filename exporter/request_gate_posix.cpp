#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "client_stream.h"
#include "request_gate.h"
#include "transport/tcp_resolve.h"

namespace prninfo::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A listening address is nearly always numeric or the machine's own name; a resolver that does
// not answer must still not hold the start for ever.
constexpr std::chrono::seconds kListenLookupTime{10};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// After a refusal the client may still be sending: what it sent is read and dropped for a moment
// before the close, or the close would reset the connection and lose the answer.
void CloseGently(ClientStream& client) {
    client.EndSending();
    char buffer[4096];
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    for (size_t dropped = 0; dropped < 256 * 1024 && Clock::now() < until;) {
        const long got = client.Receive(buffer, sizeof buffer, std::chrono::milliseconds(100));
        if (got == ClientStream::kNothingYet) continue;
        if (got <= 0) return;
        dropped += static_cast<size_t>(got);
    }
}

std::string Refusal(const char* status, const std::string& reason) {
    const std::string body = reason + "\n";
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool Refuse(int fd, const char* status, const std::string& reason) {
    const std::string answer = Refusal(status, reason);
    return SendAll(fd, answer.data(), answer.size());
}

enum class Head { kWhole, kTooLarge, kTooSlow, kGone };

// Reads until the blank line that ends the head; what follows it is left unread.
Head ReadHead(ClientStream& client, size_t max_head, Clock::time_point until,
              const std::atomic<bool>& stopping, std::string& head) {
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return Head::kTooSlow;
        if (stopping) return Head::kGone;
        const long got = client.Receive(buffer, sizeof buffer,
                                        std::chrono::milliseconds(std::min<int64_t>(left, 100)));
        if (got == ClientStream::kNothingYet) continue;
        if (got <= 0) return Head::kGone;
        const size_t from = head.size() < 3 ? 0 : head.size() - 3;
        head.append(buffer, static_cast<size_t>(got));
        for (const char* end : {"\r\n\r\n", "\n\n"}) {
            const size_t at = head.find(end, from);
            if (at != std::string::npos && at + std::strlen(end) <= max_head) {
                head.resize(at + std::strlen(end));
                return Head::kWhole;
            }
        }
        if (head.size() > max_head) return Head::kTooLarge;
    }
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The head as the server gets it: the only request of its connection. False when the request
// has a body, which the exporter never takes.
bool ForwardedHead(const std::string& head, std::string& forwarded) {
    size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        if (!first) {
            const size_t colon = line.find(':');
            const std::string name = Lower(Trimmed(line.substr(0, colon)));
            const std::string value =
                colon == std::string::npos ? "" : Trimmed(line.substr(colon + 1));
            if (name == "transfer-encoding" || (name == "content-length" && value != "0"))
                return false;
            // Said once below for every request: none has a body.
            if (name == "connection" || name == "keep-alive" || name == "content-length") continue;
        }
        first = false;
        forwarded += line + "\r\n";
    }
    // A POST without a length (curl -X POST) would leave the server waiting for a body.
    forwarded += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return true;
}

int ConnectBackend(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Seconds(std::chrono::milliseconds duration) {
    const auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// The client's stream: TLS when the gate has a certificate, after a handshake within the time a
// head has; nothing when the handshake failed.
std::unique_ptr<ClientStream> OpenClient(int fd, const TlsContext* tls, const GateLimits& limits) {
    if (!tls) return PlainStream(fd, limits.answer_taken);
    std::unique_ptr<ClientStream> stream;
    switch (AcceptTls(fd, *tls, Clock::now() + limits.head_within, limits.answer_taken, stream)) {
        case Handshake::kDone:
            return stream;
        case Handshake::kPlainHttp: {
            const std::string answer =
                Refusal("400 Bad Request", "this exporter speaks HTTPS: use https:// to reach it");
            if (stream->SendAll(answer.data(), answer.size())) CloseGently(*stream);
            return nullptr;
        }
        case Handshake::kFailed:
        case Handshake::kTooSlow:
            return nullptr;
    }
    return nullptr;
}

// One connection: its head checked and passed on, the server's answer passed back.
void Pass(int client_fd, int backend_port, const GateLimits& limits,
          const std::atomic<bool>& stopping, const TlsContext* tls) {
    std::unique_ptr<ClientStream> client = OpenClient(client_fd, tls, limits);
    if (!client) return;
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
    Descriptor backend(ConnectBackend(backend_port));
    if (backend.Get() < 0 || !SendAll(backend.Get(), forwarded.data(), forwarded.size()))
        return refuse("503 Service Unavailable", "the exporter is stopping");
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(backend.Get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) return client->EndSending();
        if (got < 0 || !client->SendAll(buffer, static_cast<size_t>(got))) return;
    }
}

}  // namespace

RequestGate::RequestGate(GateLimits limits) : limits_(limits) {}

RequestGate::~RequestGate() {
    Stop();
    if (listener_ >= 0) ::close(listener_);
}

Result<int> RequestGate::Bind(const std::string& host, int port) {
    const std::string where = host + ":" + std::to_string(port);
    const Result<std::vector<transport::ResolvedAddress>> found =
        transport::ResolveHost(host, static_cast<uint16_t>(port), Clock::now() + kListenLookupTime);
    if (!found) return Failure{"cannot listen on " + where + ": no such address"};
    std::string error = "no address";
    for (const transport::ResolvedAddress& candidate : *found) {
        if (listener_ >= 0) break;
        const int fd = ::socket(candidate.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // Not SO_REUSEPORT: a second exporter on the same port must fail, not share it.
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const auto* address = reinterpret_cast<const sockaddr*>(&candidate.address);
        if (::bind(fd, address, candidate.length) == 0 && ::listen(fd, 128) == 0) {
            listener_ = fd;
        } else {
            error = std::strerror(errno);
            ::close(fd);
        }
    }
    if (listener_ < 0) return Failure{"cannot listen on " + where + ": " + error};
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void RequestGate::Serve(int backend_port) {
    while (!stopping_ && listener_ >= 0) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // Out of descriptors: the connections being served give theirs back soon.
            if (errno == EMFILE || errno == ENFILE)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (connections_ >= limits_.max_connections) {
            const bool plain = !tls_;
            lock.unlock();
            // Before a handshake there is no saying it to a TLS client: it sees the close.
            if (plain)
                Refuse(client, "503 Service Unavailable",
                       "too many connections at once (" + std::to_string(limits_.max_connections) +
                           "); try again");
            ::close(client);
            continue;
        }
        ++connections_;
        lock.unlock();
        try {
            std::thread([this, client, backend_port] {
                Connection(client, backend_port);
            }).detach();
        } catch (const std::system_error&) {
            Refuse(client, "503 Service Unavailable", "no thread for the connection; try again");
            ::close(client);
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
    std::shared_ptr<const TlsContext> tls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tls = tls_;
    }
    try {
        Pass(client, backend_port, limits_, stopping_, tls.get());
    } catch (...) {
        // Nothing more to say on this connection.
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --connections_;
    idle_.notify_all();
}

}  // namespace prninfo::cli
