// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <algorithm>

#include "replace_file_system.h"

namespace prninfo::cli::file_system {

namespace {

HANDLE Native(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

int LastError() {
    return static_cast<int>(::GetLastError());
}

// A reader that holds the file open without sharing its deletion (most do) makes the rename
// fail for as long as it reads; a textfile collector reads for milliseconds.
bool ReaderMayHoldIt(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
           code == ERROR_LOCK_VIOLATION;
}

constexpr DWORD kRenameWaitMs = 2000;
constexpr DWORD kRenameRetryMs = 5;
// WriteFile takes a DWORD's worth at the most.
constexpr size_t kWriteChunk = 1 << 20;

}  // namespace

// A drive's colon ends its name too: C:prninfo.prom.
const char kPathSeparators[] = "/\\:";
const char kNotAFileReason[] = "not a plain file (a link is not replaced)";

int InspectTarget(const std::string& path, Target* target) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // Missing, or creating the new file beside it will say what is wrong.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        target->kind = TargetKind::kMissing;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        target->kind = TargetKind::kDirectory;
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        target->kind = TargetKind::kOther;
    } else {
        target->kind = TargetKind::kFile;
    }
    return 0;
}

unsigned long ProcessId() {
    return ::GetCurrentProcessId();
}

int CreateNew(const std::string& path, Handle* handle) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    *handle = reinterpret_cast<Handle>(file);
    return 0;
}

bool AlreadyExists(int code) {
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

// A new file gets the permissions of its directory.
int KeepMode(Handle, const Target&) {
    return 0;
}

int WriteAll(Handle handle, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min(content.size() - done, kWriteChunk));
        DWORD wrote = 0;
        if (!::WriteFile(Native(handle), content.data() + done, chunk, &wrote, nullptr)) {
            return LastError();
        }
        if (wrote == 0) return ERROR_WRITE_FAULT;
        done += wrote;
    }
    return 0;
}

int Flush(Handle handle) {
    return ::FlushFileBuffers(Native(handle)) ? 0 : LastError();
}

int Close(Handle handle) {
    return ::CloseHandle(Native(handle)) ? 0 : LastError();
}

int RenameOver(const std::string& from, const std::string& to) {
    const DWORD began = ::GetTickCount();
    for (;;) {
        if (::MoveFileExA(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        const DWORD code = ::GetLastError();
        if (!ReaderMayHoldIt(code) || ::GetTickCount() - began >= kRenameWaitMs) {
            return static_cast<int>(code);
        }
        ::Sleep(kRenameRetryMs);
    }
}

void Remove(const std::string& path) {
    ::DeleteFileA(path.c_str());
}

// MOVEFILE_WRITE_THROUGH has already put the rename on the disk.
void FlushDirectory(const std::string&) {}

}  // namespace prninfo::cli::file_system
