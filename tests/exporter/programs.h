// SPDX-License-Identifier: Apache-2.0
// The real programs the exporter's tests start: the simulator, the exporter, and what talks to
// them over HTTP.
#ifndef PRNINFO_TESTS_EXPORTER_PROGRAMS_H
#define PRNINFO_TESTS_EXPORTER_PROGRAMS_H

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace prninfo::test {

// A program that printed "listening on HOST:PORT" and serves there.
struct Server {
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};

// prninfo-sim --listen 127.0.0.1:0 -v with the given options; nullopt-port on failure (the
// process's stderr says why).
Server StartSimulator(const std::vector<std::string>& options);
// prninfo exporter --listen 127.0.0.1:0 with the given options.
Server StartExporter(const std::vector<std::string>& options);

// The port on the readiness line "listening on HOST:PORT", 0 if none came in 20 s.
int WaitListening(ChildProcess& process);

httplib::Result Get(int port, const std::string& path, const httplib::Headers& headers = {});
// The same with a read timeout of `within`: an answer that takes longer is none.
httplib::Result GetWithin(int port, const std::string& path, std::chrono::milliseconds within,
                          const httplib::Headers& headers = {});

// Asks path again every 50 ms until done(body) holds, for at most `within`: the body that made
// it hold, or nothing. For what the exporter's background polls make true in a while.
std::optional<std::string> ScrapeUntil(int port, const std::string& path,
                                       const std::function<bool(const std::string&)>& done,
                                       std::chrono::milliseconds within,
                                       const httplib::Headers& headers = {});

// The value of the sample whose name and labels are exactly `series` (e.g.
// prninfo_up{device="tcp://127.0.0.1:4000"}), or nothing if the body has no such line.
std::optional<double> Sample(const std::string& body, const std::string& series);

// A port on 127.0.0.1 whose accept queue is full: a connect to it waits for an answer that never
// comes, as to a printer switched off behind a router.
class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    int Port() const { return port_; }
    // True when one more connect does not complete within a while.
    bool Unanswered();

private:
    int Connect();

    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A connection to 127.0.0.1:port that sends what the test says, or nothing at all.
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool Connected() const { return fd_ >= 0; }
    void Send(const std::string& bytes);
    // What comes until the server closes, or until `within` has passed.
    std::string ReadToEnd(std::chrono::milliseconds within);

private:
    int fd_ = -1;
};

// Values of a simulator profile (a built-in name, or a path without .json), from its file:
// counters.<key>.current etc.
uint64_t ProfileCounter(const std::string& profile, const std::string& key, const char* which);
std::string ProfileText(const std::string& profile, const std::string& pointer);

// The bytes of a URI's query component, percent-encoded.
std::string UrlEncode(const std::string& text);

// A program run to its end within a bound: its exit status and output.
struct Finished {
    int status = -1;
    std::string out, err;
};
Finished RunToEnd(const std::vector<std::string>& argv,
                  std::chrono::milliseconds within = std::chrono::seconds(60));

// Made afresh by each test run with openssl, in `dir`: a CA, a server certificate for 127.0.0.1
// from it, a client certificate from it, and one from another CA. Never kept in the repository.
struct TestCertificates {
    std::string ca, server_cert, server_key, client_cert, client_key, stranger_cert, stranger_key;
    bool made = false;
    std::string why;  // when not made
};
TestCertificates MakeTestCertificates(const std::string& dir);

// 24 random letters and digits: a password no test shares with another run.
std::string RandomPassword();
// A bcrypt hash of the password ($2y$, cost 10, as htpasswd -B makes).
std::string BcryptHash(const std::string& password);

void WriteFile(const std::string& path, const std::string& text);

}  // namespace prninfo::test

#endif
