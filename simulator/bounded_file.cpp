// SPDX-License-Identifier: Apache-2.0
#include "bounded_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace prninfo::sim {

// Reads block by block into a local string that moves to *text only at the end, so a failure
// leaves the caller's text as it was.
FileRead ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* text,
                         std::string* error, Links links) {
    bool missing = false;
    FilePointer file = OpenRegularFile(path, links, &missing, error);
    if (!file) return missing ? FileRead::Missing : FileRead::Failed;
    std::string read;
    char buffer[16384];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        read.append(buffer, n);
        // Checked after each block, so the text held never passes maxBytes by more than one block;
        // exactly maxBytes is accepted.
        if (read.size() > maxBytes) {
            *error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
            return FileRead::Failed;
        }
        // A short block means end of file or a read error alike; ferror below tells them apart.
        if (n < sizeof buffer) break;
    }
    if (std::ferror(file.get())) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        return FileRead::Failed;
    }
    *text = std::move(read);
    return FileRead::Read;
}

}  // namespace prninfo::sim
