// SPDX-License-Identifier: Apache-2.0
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Relies on the descriptor being non-blocking: an empty pipe then ends the loop, just as end of
// file or an error does, instead of hanging the caller.
void ReadAvailable(int fd, std::string* into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        into->append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

std::string SimProcess::Executable() {
    return PRNINFO_SIM_EXECUTABLE;
}

SimProcess::SimProcess(const std::vector<std::string>& args, int readyLines) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv;
        const std::string exe = Executable();
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and Wait reports 127.
        _exit(127);
    }
    // With the parent's write ends open, the pipes would not report a hang-up when the child
    // exits.
    close(out[1]);
    close(err[1]);
    m_stdout = out[0];
    m_stderr = err[0];
    fcntl(m_stdout, F_SETFL, O_NONBLOCK);
    fcntl(m_stderr, F_SETFL, O_NONBLOCK);

    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // With readyLines 0 nothing is read here. A line split across reads stays in text until its
    // newline arrives.
    while (static_cast<int>(m_lines.size()) < readyLines && Clock::now() < deadline) {
        pollfd p{m_stdout, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        while (read(m_stdout, &c, 1) == 1) {
            if (c == '\n') {
                m_lines.push_back(text);
                text.clear();
            } else {
                text += c;
            }
        }
        // Checked after the drain, so lines written just before the child exited are still kept.
        if (p.revents & POLLHUP) break;
    }
}

SimProcess::~SimProcess() {
    // Wait sets m_pid to -1 once the child is reaped, so a finished process is not signalled
    // again.
    if (m_pid > 0 && m_status == -1) Stop();
    if (m_stdout >= 0) close(m_stdout);
    if (m_stderr >= 0) close(m_stderr);
}

int SimProcess::Port() const {
    static const std::regex pattern("listening on 127\\.0\\.0\\.1:([0-9]+)");
    std::smatch match;
    for (const std::string& line : m_lines)
        if (std::regex_match(line, match, pattern)) return std::stoi(match[1]);
    return 0;
}

std::string SimProcess::PtyPath() const {
    for (const std::string& line : m_lines)
        if (line.rfind("pty ", 0) == 0) return line.substr(4);
    return "";
}

int SimProcess::Wait() {
    if (m_pid <= 0) return m_status;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (Clock::now() < deadline) {
        // Emptied on every round, since a child blocked on a full stderr pipe could not exit.
        ReadAvailable(m_stderr, &m_errors);
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // Picks up what was written between the last drain and the exit.
            ReadAvailable(m_stderr, &m_errors);
            m_pid = -1;
            // Death by signal maps to 128 plus its number, as shells do: SIGTERM, 15, gives 143.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        pollfd p{m_stderr, POLLIN, 0};
        poll(&p, 1, 20);
    }
    kill(m_pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait needs no deadline; it reaps the child so that no
    // zombie is left.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_status = -1;
    return -1;
}

int SimProcess::Stop(int signal) {
    // After reaping, the pid may belong to another process, so no signal is sent and Wait returns
    // the stored status.
    if (m_pid > 0) kill(m_pid, signal);
    return Wait();
}

std::string SimProcess::Stderr() {
    if (m_stderr >= 0) ReadAvailable(m_stderr, &m_errors);
    return m_errors;
}

int RunSim(const std::vector<std::string>& args, std::string* errors) {
    SimProcess process(args, 0);
    const int status = process.Wait();
    *errors = process.Stderr();
    return status;
}

}  // namespace simtest
