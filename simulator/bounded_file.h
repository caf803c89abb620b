// SPDX-License-Identifier: Apache-2.0
// Reads a file that a user names (a profile, a state file, a trace) without trusting it: what is
// not a regular file (a FIFO, a device) is refused at once, and a file too large is refused
// instead of read into memory without end.
#ifndef PRNINFO_SIM_BOUNDED_FILE_H
#define PRNINFO_SIM_BOUNDED_FILE_H

#include <cstddef>
#include <string>

#include "regular_file.h"

namespace prninfo::sim {

enum class FileRead { Read, Missing, Failed };

// The whole file into *text when it holds at most `maxBytes`. Missing: it does not exist (*error
// says so, for callers to whom that is an error). Failed: *error is "PATH: cannot be read:
// REASON", "PATH: not a regular file but a FIFO", "PATH: a symbolic link: ..." (with
// Links::Refuse) or "PATH: larger than N bytes".
FileRead ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* text,
                         std::string* error, Links links = Links::Follow);

}  // namespace prninfo::sim

#endif
