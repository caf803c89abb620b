// SPDX-License-Identifier: Apache-2.0
// A program a test starts, talks to, and stops by its own pid.
#ifndef PRNINFO_TESTS_EXPORTER_CHILD_PROCESS_H
#define PRNINFO_TESTS_EXPORTER_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace prninfo::test {

class ChildProcess {
public:
    // Starts argv[0] (a path, or a name looked up on PATH) with its stdout and stderr on pipes;
    // stdin is /dev/null. Throws std::runtime_error when it cannot start.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // Stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the child's output until a line holding `text` comes, for at most `within`; returns
    // that line, or nothing when the time ran out or the child closed the stream. stdout, or
    // stderr with from_stderr. Every line read stays in Output()/Errors().
    std::optional<std::string> WaitForLine(const std::string& text,
                                           std::chrono::milliseconds within,
                                           bool from_stderr = false);
    // SIGTERM to the child and the processes it started (its own process group), then SIGKILL
    // if it has not ended within `grace`; returns the exit status (128 + signal when killed by
    // one), also when called again.
    int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));

    // Waits up to `within` for the child to end by itself, reading its output meanwhile; its exit
    // status, or nothing if it is still running.
    std::optional<int> WaitExit(std::chrono::milliseconds within);

    pid_t Pid() const { return pid_; }
    const std::string& Output() const { return out_.text; }
    const std::string& Errors() const { return err_.text; }
    // Everything still in the pipes, read without waiting.
    void Drain();

private:
    struct Stream {
        int fd = -1;
        std::string text;
        size_t scanned = 0;  // lines before this offset have been offered to WaitForLine
    };
    bool ReadSome(Stream& stream, int timeout_ms);

    pid_t pid_ = -1;
    int status_ = -1;
    Stream out_, err_;
};

// A new empty directory under $TMPDIR, removed with what it holds when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace prninfo::test

#endif
