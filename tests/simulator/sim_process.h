// SPDX-License-Identifier: Apache-2.0
// prninfo-sim started as a user starts it: its readiness lines read with a bound, stopped by its
// own pid.
#ifndef PRNINFO_SIM_TEST_SIM_PROCESS_H
#define PRNINFO_SIM_TEST_SIM_PROCESS_H

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace simtest {

class SimProcess {
public:
    // Starts the executable with `args`; waits up to 5 s for `readyLines` lines on stdout.
    SimProcess(const std::vector<std::string>& args, int readyLines = 1);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    // The port of "listening on 127.0.0.1:PORT", 0 if there is none.
    int Port() const;
    // The path of "pty PATH", empty if there is none.
    std::string PtyPath() const;
    // The signal (SIGTERM unless told), then waits up to 5 s; the exit status, or -1 if it had
    // to be killed.
    int Stop(int signal = SIGTERM);
    // Waits up to 5 s for it to end by itself; the exit status, or -1.
    int Wait();
    // Everything it wrote on stderr (after it has ended).
    std::string Stderr();

    static std::string Executable();

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    std::vector<std::string> m_lines;
    std::string m_errors;
    int m_status = -1;
};

// Runs it to the end with `args` (bounded by 5 s); its exit status and stderr.
int RunSim(const std::vector<std::string>& args, std::string* errors);

}  // namespace simtest

#endif
