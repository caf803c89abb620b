// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <utility>

#include "replace_file.h"
#include "text_escape.h"
#include "transport/system_error.h"

namespace prninfo::cli {
namespace {

struct PathParts {
    std::string directory;  // with its closing slash; empty for the current directory
    std::string name;
};

PathParts Split(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

Failure Refusal(const std::string& path, const std::string& reason) {
    return Failure{"'" + TerminalText(path) + "': " + reason};
}

Failure Refusal(const std::string& path, int code) {
    return Refusal(path, transport::SystemErrorText(code));
}

Failure CreateFailure(const std::string& path, int code) {
    return Refusal(path,
                   "cannot create a file in its directory: " + transport::SystemErrorText(code));
}

// A file of our own beside the target, removed again unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }

    // 0 or the errno of the failure. Hidden, and not ending like the target, so that a
    // collector reading *.prom never picks it up.
    int Create(const PathParts& parts) {
        static std::atomic<unsigned> serial{0};
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string path =
                parts.directory + "." + parts.name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(now % 1000000) + "-" + std::to_string(++serial) + ".tmp";
            m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_fd >= 0) {
                m_path = path;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    int KeepModeOf(const struct stat& status) {
        return ::fchmod(m_fd, status.st_mode & 07777) == 0 ? 0 : errno;
    }

    int Write(const std::string& content) {
        size_t done = 0;
        while (done < content.size()) {
            const ssize_t wrote = ::write(m_fd, content.data() + done, content.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return errno;
            done += static_cast<size_t>(wrote);
        }
        return 0;
    }

    // Flushed before the rename: after a crash the name holds the old content or the new.
    int FlushAndClose() {
        if (::fsync(m_fd) != 0) return errno;
        return ::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno;
    }

    int RenameTo(const std::string& path) {
        if (::rename(m_path.c_str(), path.c_str()) != 0) return errno;
        m_path.clear();
        return 0;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

// Fails when path is not a name of a file, or exists as something other than a regular file;
// *exists says whether it is there.
Result<void> CheckTarget(const std::string& path, const PathParts& parts, struct stat* status,
                         bool* exists) {
    *exists = false;
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        return Refusal(path, "names a directory, not a file");
    }
    *exists = ::lstat(path.c_str(), status) == 0;
    if (!*exists) {
        if (errno == ENOENT) return {};
        return Refusal(path, errno);
    }
    if (S_ISDIR(status->st_mode)) return Refusal(path, "is a directory, not a file");
    // A rename over a link, device or pipe would replace it, not write where it leads.
    if (!S_ISREG(status->st_mode)) {
        return Refusal(path, "not a regular file (a link, device or pipe is not replaced)");
    }
    return {};
}

void FlushDirectory(const PathParts& parts) {
    const std::string directory = parts.directory.empty() ? "." : parts.directory;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<void> CheckReplaceable(const std::string& path) {
    const PathParts parts = Split(path);
    struct stat status {};
    bool exists = false;
    Result<void> target = CheckTarget(path, parts, &status, &exists);
    if (!target) return target;
    TemporaryFile probe;
    if (int code = probe.Create(parts); code != 0) return CreateFailure(path, code);
    return {};
}

Result<void> ReplaceFileContent(const std::string& path, const std::string& content) {
    const PathParts parts = Split(path);
    struct stat status {};
    bool exists = false;
    Result<void> target = CheckTarget(path, parts, &status, &exists);
    if (!target) return target;
    TemporaryFile file;
    int code = file.Create(parts);
    if (code != 0) return CreateFailure(path, code);
    if (exists) code = file.KeepModeOf(status);
    if (code == 0) code = file.Write(content);
    if (code == 0) code = file.FlushAndClose();
    if (code == 0) code = file.RenameTo(path);
    if (code != 0) return Refusal(path, code);
    // So that the rename itself survives a power cut.
    FlushDirectory(parts);
    return {};
}

}  // namespace prninfo::cli
