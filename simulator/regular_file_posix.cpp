// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "regular_file.h"

namespace prninfo::sim {
namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

}  // namespace

FilePointer OpenRegularFile(const std::string& path, Links links, bool* missing,
                            std::string* error) {
    *missing = false;
    // Without blocking: a FIFO opens at once and is then refused for what it is.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        if (errno == ENOENT) {
            *missing = true;
            *error = path + ": cannot be read";
        } else if (errno == ELOOP && links == Links::Refuse) {
            *error = path + ": a symbolic link: give the file itself";
        } else {
            *error = path + ": cannot be read: " + std::strerror(errno);
        }
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = path + ": not a regular file but " + KindOf(status.st_mode);
        ::close(fd);
        return nullptr;
    }
    // Reads of a regular file never block; the flag only served the open.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FilePointer file(::fdopen(fd, "rb"));
    if (!file) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace prninfo::sim
