// SPDX-License-Identifier: Apache-2.0
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace prninfo::test {
namespace {

using Clock = std::chrono::steady_clock;

// An end still at -1 was not opened, as happens when the first pipe2 fails and the second is not
// tried.
void ClosePipe(int pipe[2]) {
    if (pipe[0] >= 0) close(pipe[0]);
    if (pipe[1] >= 0) close(pipe[1]);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::runtime_error("no program to start");
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the started program; the copies dup2 makes at 1
    // and 2 lack the flag and survive.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ClosePipe(out);
        ClosePipe(err);
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> args;
    // The pointers borrow argv's strings, and execvp needs the null entry at the end.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        ClosePipe(out);
        ClosePipe(err);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execvp(args[0], args.data());
        // Reached only if execvp failed. The parent sees this as exit status 127 with the message
        // in Errors(), not as an exception. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        const std::string message = "cannot start " + argv[0] + "\n";
        (void)!write(2, message.data(), message.size());
        _exit(127);
    }
    setpgid(pid_, pid_);  // also here, so that Stop() finds the group whoever runs first
    // While the parent held a write end, its reads would not reach end of file after the child
    // ended.
    close(out[1]);
    close(err[1]);
    out_.fd = out[0];
    err_.fd = err[0];
}

ChildProcess::~ChildProcess() {
    // Comes before the closes because Stop() still drains both pipes.
    Stop();
    if (out_.fd >= 0) close(out_.fd);
    if (err_.fd >= 0) close(err_.fd);
}

// Returns false only once the stream is closed; true may also mean that nothing arrived in time.
bool ChildProcess::ReadSome(Stream& stream, int timeout_ms) {
    if (stream.fd < 0) return false;
    pollfd ready{stream.fd, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(stream.fd, buffer, sizeof buffer);
    if (got <= 0) {
        close(stream.fd);
        stream.fd = -1;
        return false;
    }
    stream.text.append(buffer, static_cast<size_t>(got));
    return true;
}

std::optional<std::string> ChildProcess::WaitForLine(const std::string& text,
                                                     std::chrono::milliseconds within,
                                                     bool from_stderr) {
    Stream& stream = from_stderr ? err_ : out_;
    Stream& other = from_stderr ? out_ : err_;
    const auto until = Clock::now() + within;
    for (;;) {
        // Each complete line is offered once: with "a\nb\n", scanned goes 0, 2, 4. A later call
        // resumes after the line last returned, and an unfinished line waits for its newline.
        for (size_t end; (end = stream.text.find('\n', stream.scanned)) != std::string::npos;) {
            std::string line = stream.text.substr(stream.scanned, end - stream.scanned);
            stream.scanned = end + 1;
            if (line.find(text) != std::string::npos) return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Keep the other pipe flowing too, so the child never blocks writing to it.
        ReadSome(other, 0);
        // The 50 ms cap makes the loop return to the other pipe often, even when the deadline is
        // far off.
        if (!ReadSome(stream, static_cast<int>(std::min<long>(left.count(), 50))))
            return std::nullopt;
    }
}

void ChildProcess::Drain() {
    // Bounded at 1000 reads of up to 4096 bytes per pipe, so a process that keeps writing cannot
    // hold the caller here. The poll is needed because ReadSome returns true on an empty pipe as
    // well.
    for (int i = 0; i < 1000 && out_.fd >= 0; ++i) {
        pollfd ready{out_.fd, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !ReadSome(out_, 0)) break;
    }
    for (int i = 0; i < 1000 && err_.fd >= 0; ++i) {
        pollfd ready{err_.fd, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !ReadSome(err_, 0)) break;
    }
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds within) {
    if (pid_ <= 0) return status_;
    const auto until = Clock::now() + within;
    for (;;) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            Drain();
            // A child killed by signal 9 gives 128 + 9 = 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            kill(-pid_, SIGKILL);  // helpers it left behind
            pid_ = -1;
            return status_;
        }
        if (Clock::now() >= until) return std::nullopt;
        // With both pipes closed ReadSome returns at once, and the loop would spin without this
        // sleep.
        if (out_.fd < 0 && err_.fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ReadSome(out_, 20);
        ReadSome(err_, err_.fd >= 0 && out_.fd < 0 ? 20 : 0);
    }
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return status_;
    kill(-pid_, SIGTERM);
    const auto until = Clock::now() + grace;
    int raw = 0;
    pid_t done = 0;
    // Draining while waiting lets a child that writes on its way out finish, where a full pipe
    // would block it.
    while ((done = waitpid(pid_, &raw, WNOHANG)) == 0 && Clock::now() < until) {
        Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &raw, 0);
    }
    kill(-pid_, SIGKILL);  // helpers it left behind
    Drain();
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // Marks the child as reaped, so later calls return the status and do not signal a pid the
    // system may have reused.
    pid_ = -1;
    return status_;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/prninfo-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern is the real path only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace prninfo::test
