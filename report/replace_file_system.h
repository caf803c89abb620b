// SPDX-License-Identifier: Apache-2.0
// The system calls behind replace_file.cpp, one definition of them per system. Each returns 0
// or the system's own error code (errno, or GetLastError() on Windows), as
// transport::SystemErrorText reads it. A handle is a descriptor or a HANDLE, kNoHandle for none.
#ifndef PRNINFO_REPORT_REPLACE_FILE_SYSTEM_H
#define PRNINFO_REPORT_REPLACE_FILE_SYSTEM_H

#include <cstdint>
#include <string>

namespace prninfo::cli::file_system {

using Handle = std::intptr_t;
// -1 is both an invalid descriptor and INVALID_HANDLE_VALUE.
constexpr Handle kNoHandle = -1;

// The characters after which a path's file name starts.
extern const char kPathSeparators[];
// Why a target that is neither a file nor a directory is not replaced.
extern const char kNotAFileReason[];

enum class TargetKind { kMissing, kFile, kDirectory, kOther };

struct Target {
    TargetKind kind = TargetKind::kMissing;
    unsigned mode = 0;  // its permissions, where the system keeps them
};

// What path is, not following a link.
int InspectTarget(const std::string& path, Target* target);

unsigned long ProcessId();

// A new file, never an existing one or one a link leads to; AlreadyExists(code) when the name
// is taken.
int CreateNew(const std::string& path, Handle* handle);
bool AlreadyExists(int code);
// Gives the new file the target's permissions, where the system keeps them.
int KeepMode(Handle handle, const Target& target);
int WriteAll(Handle handle, const std::string& content);
int Flush(Handle handle);
int Close(Handle handle);
// Replaces `to` with `from` in one step.
int RenameOver(const std::string& from, const std::string& to);
void Remove(const std::string& path);
// So that a rename in it survives a power cut, where the system asks for that.
void FlushDirectory(const std::string& directory);

}  // namespace prninfo::cli::file_system

#endif
