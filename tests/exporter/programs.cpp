// SPDX-License-Identifier: Apache-2.0
#include "programs.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace prninfo::test {
namespace {

using namespace std::chrono_literals;

// Starts the real programs as child processes on free loopback ports, talks to them over HTTP or
// raw sockets, and supplies test data such as certificates, hashes and profile values.
// StartSimulator and StartExporter ask for port 0 and go through Start, which learns the actual
// port from the child's readiness line; the HTTP helpers and RawConnection then take that port.
// ScrapeUntil repeats Get until a condition holds, and Sample picks one value out of a body. Many
// failures come back as values, such as port 0, nullopt or an empty hash, but reading a profile
// throws.
Server Start(std::vector<std::string> argv) {
    Server server;
    server.process = std::make_unique<ChildProcess>(argv);
    // On failure the port is 0 and the process is still handed over, so the caller can read what
    // it printed.
    server.port = WaitListening(*server.process);
    return server;
}

nlohmann::json Profile(const std::string& profile) {
    // A built-in profile by name, or a file by its path without ".json".
    const std::string base = profile.find('/') != std::string::npos
                                 ? profile
                                 : std::string(PRNINFO_SIM_PROFILES_DIR) + "/" + profile;
    std::ifstream file(base + ".json");
    if (!file) throw std::runtime_error("no profile " + profile);
    return nlohmann::json::parse(file);
}

}  // namespace

int WaitListening(ChildProcess& process) {
    auto line = process.WaitForLine("listening on ", 20s);
    if (!line) return 0;
    const auto colon = line->rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line->c_str() + colon + 1);
}

Server StartSimulator(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {PRNINFO_SIM_EXE, "--listen", "127.0.0.1:0", "-v"};
    argv.insert(argv.end(), options.begin(), options.end());
    return Start(argv);
}

Server StartExporter(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {PRNINFO_CLI_EXE, "exporter", "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), options.begin(), options.end());
    return Start(argv);
}

httplib::Result Get(int port, const std::string& path, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(30, 0);
    return client.Get(path, headers);
}

httplib::Result GetWithin(int port, const std::string& path, std::chrono::milliseconds within,
                          const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port);
    // Connecting and reading are each bounded by `within` on their own.
    client.set_connection_timeout(within);
    client.set_read_timeout(within);
    return client.Get(path, headers);
}

std::optional<std::string> ScrapeUntil(int port, const std::string& path,
                                       const std::function<bool(const std::string&)>& done,
                                       std::chrono::milliseconds within,
                                       const httplib::Headers& headers) {
    const auto until = std::chrono::steady_clock::now() + within;
    // Asks at least once, even when `within` is zero. The time is checked only between requests,
    // so a slow answer can carry the call past it.
    do {
        auto response = Get(port, path, headers);
        // No answer and a status other than 200 both count as not yet, so done sees only the
        // bodies of successful scrapes.
        if (response && response->status == 200 && done(response->body)) return response->body;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

std::optional<double> Sample(const std::string& body, const std::string& series) {
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
        // The length test comes first because it makes the index series.size() valid. The space
        // after the series demands the whole name: "prninfo_up" matches neither "prninfo_up_total
        // 1" nor a line where labels follow.
        if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 &&
            line[series.size()] == ' ')
            return std::stod(line.substr(series.size() + 1));
    }
    return std::nullopt;
}

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

}  // namespace

UnansweredPort::UnansweredPort() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose; getsockname below overwrites the address with the port it
    // chose.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    // Nothing ever accepts these, so they take up the queue of the backlog 0 listener. They stay
    // open until the destructor, since they are what keeps later connects waiting.
    for (int i = 0; i < 4; ++i) fillers_.push_back(Connect());
}

UnansweredPort::~UnansweredPort() {
    for (int fd : fillers_)
        if (fd >= 0) close(fd);
    if (listener_ >= 0) close(listener_);
}

int UnansweredPort::Connect() {
    // Non-blocking, so connect returns at once with the handshake pending; a blocking one would
    // hang here as soon as the queue is full. The caller may get -1.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address = Loopback(port_);
    if (fd >= 0) connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

bool UnansweredPort::Unanswered() {
    const int fd = Connect();
    pollfd waiting{fd, POLLOUT, 0};
    // Only a poll that times out after 300 ms, returning 0, means unanswered. A completed connect,
    // a refused one or an error of poll itself all count as answered.
    const bool answered = fd < 0 || poll(&waiting, 1, 300) != 0;
    if (fd >= 0) close(fd);
    // A constructor that failed left port_ at 0, which must not pass for a port that stays silent.
    return port_ != 0 && !answered;
}

RawConnection::RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = Loopback(port);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        // The -1 makes Connected false and turns Send, ReadToEnd and the destructor into no-ops.
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

void RawConnection::Send(const std::string& bytes) {
    // Without MSG_NOSIGNAL, writing after the server has closed would raise SIGPIPE and end the
    // whole test program.
    if (fd_ >= 0) send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string RawConnection::ReadToEnd(std::chrono::milliseconds within) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + within;
    char buffer[4096];
    while (fd_ >= 0 && std::chrono::steady_clock::now() < until) {
        pollfd waiting{fd_, POLLIN, 0};
        // Slices of 50 ms bring the loop back to its deadline check while the server is silent; an
        // interrupted poll is simply tried again.
        if (poll(&waiting, 1, 50) <= 0) continue;
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // Zero is the server's close and a negative value an error such as a reset; what came
        // before either is still returned.
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

uint64_t ProfileCounter(const std::string& profile, const std::string& key, const char* which) {
    return Profile(profile).at("counters").at(key).at(which).get<uint64_t>();
}

std::string ProfileText(const std::string& profile, const std::string& pointer) {
    return Profile(profile).at(nlohmann::json::json_pointer(pointer)).get<std::string>();
}

std::string UrlEncode(const std::string& text) {
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and %02X would print a
    // sign-extended byte with too many digits. A space becomes %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

Finished RunToEnd(const std::vector<std::string>& argv, std::chrono::milliseconds within) {
    ChildProcess process(argv);
    auto status = process.WaitExit(within);
    Finished finished;
    // A program still running after `within` is stopped, and what Stop returns is the status; the
    // output is read only after that.
    finished.status = status ? *status : process.Stop();
    finished.out = process.Output();
    finished.err = process.Errors();
    return finished;
}

TestCertificates MakeTestCertificates(const std::string& dir) {
    TestCertificates certificates;
    const Finished made =
        RunToEnd({"sh", PRNINFO_TEST_SUPPORT_DIR "/make_test_certificates.sh", dir});
    // The paths below are filled in even when the script failed, so check `made` before using
    // them.
    certificates.made = made.status == 0;
    certificates.why = made.out + made.err;
    certificates.ca = dir + "/ca.crt";
    certificates.server_cert = dir + "/server.crt";
    certificates.server_key = dir + "/server.key";
    certificates.client_cert = dir + "/client.crt";
    certificates.client_key = dir + "/client.key";
    certificates.stranger_cert = dir + "/stranger.crt";
    certificates.stranger_key = dir + "/stranger.key";
    return certificates;
}

std::string RandomPassword() {
    static const char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string password;
    for (int i = 0; i < 24; ++i) {
        const int byte = random.get();
        password += kAlphabet[static_cast<unsigned>(byte < 0 ? i : byte) % 62];
    }
    return password;
}

std::string BcryptHash(const std::string& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed, libcrypt draws the salt itself, so the same password hashes
    // differently each time.
    if (!crypt_gensalt_rn("$2y$", 10, nullptr, 0, setting, sizeof setting)) return "";
    // Zeroed because crypt_r expects a cleared structure on first use.
    crypt_data data{};
    const char* hash = crypt_r(password.c_str(), setting, &data);
    // libcrypt may report failure with a string starting with '*' instead of null, so the leading
    // '$' is what shows a real hash.
    return hash && hash[0] == '$' ? hash : "";
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text can be read by
    // another process once this returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace prninfo::test
