// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "replace_file_system.h"

namespace prninfo::cli::file_system {

namespace {

// Replaces a file through POSIX calls that keep no state here: the descriptor from CreateNew
// travels in the caller's handle. The target is inspected first, then the new file is created,
// given the old mode, written, synced and closed. Only then is it renamed over the target, and the
// directory synced last.
int Descriptor(Handle handle) {
    return static_cast<int>(handle);
}

TargetKind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return TargetKind::kDirectory;
    return S_ISREG(mode) ? TargetKind::kFile : TargetKind::kOther;
}

}  // namespace

const char kPathSeparators[] = "/";
const char kNotAFileReason[] = "not a regular file (a link, device or pipe is not replaced)";

int InspectTarget(const std::string& path, Target* target) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        target->kind = TargetKind::kMissing;
        // A missing target is no error, since the rename then simply puts a new file there; other
        // failures of lstat go back as errno.
        return errno == ENOENT ? 0 : errno;
    }
    target->kind = KindOf(status.st_mode);
    target->mode = status.st_mode & 07777;
    return 0;
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}

int CreateNew(const std::string& path, Handle* handle) {
    // O_EXCL makes a taken name fail with EEXIST, so the caller can try another; the umask still
    // narrows 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    *handle = fd;
    return 0;
}

bool AlreadyExists(int code) {
    return code == EEXIST;
}

int KeepMode(Handle handle, const Target& target) {
    return ::fchmod(Descriptor(handle), static_cast<mode_t>(target.mode)) == 0 ? 0 : errno;
}

int WriteAll(Handle handle, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote =
            ::write(Descriptor(handle), content.data() + done, content.size() - done);
        // A signal that came before any byte was written only repeats the call; after a short
        // write the loop sends the rest.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

int Flush(Handle handle) {
    return ::fsync(Descriptor(handle)) == 0 ? 0 : errno;
}

int Close(Handle handle) {
    return ::close(Descriptor(handle)) == 0 ? 0 : errno;
}

int RenameOver(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void Remove(const std::string& path) {
    ::unlink(path.c_str());
}

void FlushDirectory(const std::string& directory) {
    // The current directory arrives as an empty string, which open() would refuse.
    const std::string name = directory.empty() ? "." : directory;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace prninfo::cli::file_system
