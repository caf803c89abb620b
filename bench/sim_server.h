// SPDX-License-Identifier: Apache-2.0
// prninfo-sim started for a benchmark: on 127.0.0.1, a port of its choosing, stopped by its pid.
#ifndef PRNINFO_BENCH_SIM_SERVER_H
#define PRNINFO_BENCH_SIM_SERVER_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

class SimServer {
public:
    SimServer() = default;
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Runs the executable with --listen 127.0.0.1:0 and the arguments, and waits up to five
    // seconds for its readiness line. False with *error when it does not come.
    bool Start(const std::string& executable, const std::vector<std::string>& arguments,
               std::string* error);
    // "127.0.0.1:PORT" once started.
    const std::string& Address() const { return m_address; }

private:
    void Stop();

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_address;
};

}  // namespace bench

#endif
