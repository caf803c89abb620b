// SPDX-License-Identifier: Apache-2.0
#include "sim_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Runs a simulator as a child process for as long as a benchmark needs it. Start spawns it with
// its standard output on a pipe, waits for the line that says where it listens and keeps the
// address from it. Stop ends and reaps the child and closes the pipe; the destructor and a Start
// that gets no proper line both go through it.
extern char** environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReadyWait = std::chrono::seconds(5);
constexpr auto kStopWait = std::chrono::seconds(2);
constexpr auto kStopPoll = std::chrono::milliseconds(5);
const char kReadyPrefix[] = "listening on ";

// The first line the descriptor brings within the deadline, without its newline.
bool ReadLine(int fd, Clock::time_point deadline, std::string* line) {
    // On failure the text read so far stays in line, and Start adds it to its error message.
    line->clear();
    for (;;) {
        // Worked out anew on each pass, so neither slow bytes nor interrupted calls extend the
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the child closed its output, usually by exiting, before it finished the line.
        if (got <= 0) return false;
        if (c == '\n') return true;
        *line += c;
    }
}

}  // namespace

SimServer::~SimServer() {
    Stop();
}

bool SimServer::Start(const std::string& executable, const std::vector<std::string>& arguments,
                      std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Port 0 lets the system choose a free port, which is why the address has to be read back.
    std::vector<std::string> words = {executable, "--listen", "127.0.0.1:0"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must stay unchanged until the spawn is
    // done.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned =
        posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, the death of the child would not end the pipe and
    // ReadLine would wait out its deadline.
    close(fds[1]);
    m_output = fds[0];
    // posix_spawn returns the error number itself, so errno is not used here.
    if (spawned != 0) {
        m_pid = -1;
        *error = executable + ": " + std::strerror(spawned);
        return false;
    }
    std::string line;
    if (!ReadLine(m_output, Clock::now() + kReadyWait, &line) ||
        line.compare(0, sizeof kReadyPrefix - 1, kReadyPrefix) != 0) {
        *error = "no readiness line from " + executable + (line.empty() ? "" : ": " + line);
        Stop();
        return false;
    }
    // Drops the 13 characters of the prefix.
    m_address = line.substr(sizeof kReadyPrefix - 1);
    return true;
}

void SimServer::Stop() {
    // The check matters, as kill with -1 would signal every process it may reach. Resetting both
    // members makes a second Stop harmless.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        const auto deadline = Clock::now() + kStopWait;
        while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                kill(m_pid, SIGKILL);
                // SIGKILL cannot be ignored, so this waits without a limit and reaps the child.
                waitpid(m_pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(kStopPoll);
        }
        m_pid = -1;
    }
    if (m_output >= 0) close(m_output);
    m_output = -1;
}

}  // namespace bench
