// SPDX-License-Identifier: Apache-2.0
// Opens a file a user names for reading, refusing at once what is not a regular file: a FIFO
// would block the open until someone writes to it, and a device may never end.
#ifndef PRNINFO_SIM_REGULAR_FILE_H
#define PRNINFO_SIM_REGULAR_FILE_H

#include <cstdio>
#include <memory>
#include <string>

namespace prninfo::sim {

// Whether a symbolic link is followed to its target or refused (a file the simulator writes
// back must be the file named, not whatever a link points to).
enum class Links { Follow, Refuse };

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// The open file, or null with *missing (it does not exist) or *error ("PATH: REASON") set.
FilePointer OpenRegularFile(const std::string& path, Links links, bool* missing,
                            std::string* error);

}  // namespace prninfo::sim

#endif
