// SPDX-License-Identifier: Apache-2.0
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "regular_file.h"

namespace prninfo::sim {

// Windows has no FIFOs to block an open; a device or a pipe is refused once opened.
FilePointer OpenRegularFile(const std::string& path, Links /*links*/, bool* missing,
                            std::string* error) {
    *missing = false;
    errno = 0;
    FilePointer file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *missing = errno == ENOENT;
        *error =
            path + ": cannot be read" + (*missing ? "" : std::string(": ") + std::strerror(errno));
        return nullptr;
    }
    struct _stat64 status {};
    if (_fstat64(_fileno(file.get()), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        *error = path + ": not a regular file";
        return nullptr;
    }
    return file;
}

}  // namespace prninfo::sim
