// SPDX-License-Identifier: Apache-2.0
#include "device_file_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "fd_link_posix.h"
#include "system_error.h"

namespace prninfo::transport {

// Opens the path, checks it and locks it while a guard holds the descriptor, so each throw on the
// way closes it and only the last step hands it to the caller.
int OpenDeviceFile(const std::string& path) {
    FdGuard fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_EXCL));
    if (fd.Get() < 0) {
        // Copied first, as building the strings below may change errno.
        int error = errno;
        std::string why = error == ENOENT ? "no such device" : SystemErrorText(error);
        if (error == EACCES) why += " (is the user in the device's group, e.g. dialout or lp?)";
        throw std::runtime_error("cannot open " + path + ": " + why);
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISCHR(status.st_mode)) {
        throw std::runtime_error(path + " is not a character device");
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking; closing the descriptor
    // gives the lock up.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error(path + " is in use by another port");
    }
    return fd.Release();
}

}  // namespace prninfo::transport
