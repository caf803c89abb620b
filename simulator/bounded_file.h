// Reads a file that a user names (a profile, a state file) without trusting its size: a device
// node or a huge file is refused instead of read into memory without end.
#ifndef PRNINFO_SIM_BOUNDED_FILE_H
#define PRNINFO_SIM_BOUNDED_FILE_H

#include <cstddef>
#include <string>

namespace prninfo::sim {

enum class FileRead { Read, Missing, Failed };

// The whole file into *text when it holds at most `maxBytes`. Missing: it could not be opened
// because it does not exist (*error says so, for callers to whom that is an error). Failed:
// *error is "PATH: cannot be read: REASON" or "PATH: larger than N bytes".
FileRead ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* text,
                         std::string* error);

}  // namespace prninfo::sim

#endif
