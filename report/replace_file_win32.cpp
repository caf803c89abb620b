// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "replace_file.h"
#include "text_escape.h"
#include "transport/system_error.h"

namespace prninfo::cli {
namespace {

struct PathParts {
    std::string directory;  // with its closing separator or drive colon; empty: the current one
    std::string name;
};

PathParts Split(const std::string& path) {
    const size_t end = path.find_last_of("/\\:");
    if (end == std::string::npos) return {"", path};
    return {path.substr(0, end + 1), path.substr(end + 1)};
}

Failure Refusal(const std::string& path, const std::string& reason) {
    return Failure{"'" + TerminalText(path) + "': " + reason};
}

Failure Refusal(const std::string& path, DWORD code) {
    return Refusal(path, transport::SystemErrorText(static_cast<int>(code)));
}

Failure CreateFailure(const std::string& path, DWORD code) {
    return Refusal(path, "cannot create a file in its directory: " +
                             transport::SystemErrorText(static_cast<int>(code)));
}

// A reader that holds the file open without sharing its deletion (most do) makes the rename
// fail for as long as it reads; a textfile collector reads for milliseconds.
bool ReaderMayHoldIt(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
           code == ERROR_LOCK_VIOLATION;
}

constexpr DWORD kRenameWaitMs = 2000;
constexpr DWORD kRenameRetryMs = 5;

// A file of our own beside the target, removed again unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
        if (!m_path.empty()) ::DeleteFileA(m_path.c_str());
    }

    // 0 or the error of the failure. Not ending like the target, so that a collector reading
    // *.prom never picks it up.
    DWORD Create(const PathParts& parts) {
        static std::atomic<unsigned> serial{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string path = parts.directory + "." + parts.name + "." +
                                     std::to_string(::GetCurrentProcessId()) + "-" +
                                     std::to_string(::GetTickCount() % 1000000) + "-" +
                                     std::to_string(++serial) + ".tmp";
            m_handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (m_handle != INVALID_HANDLE_VALUE) {
                m_path = path;
                return 0;
            }
            const DWORD code = ::GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return code;
        }
        return ERROR_FILE_EXISTS;
    }

    DWORD Write(const std::string& content) {
        size_t done = 0;
        while (done < content.size()) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
            DWORD wrote = 0;
            if (!::WriteFile(m_handle, content.data() + done, chunk, &wrote, nullptr)) {
                return ::GetLastError();
            }
            if (wrote == 0) return ERROR_WRITE_FAULT;
            done += wrote;
        }
        return 0;
    }

    // Flushed before the rename: after a crash the name holds the old content or the new.
    DWORD FlushAndClose() {
        if (!::FlushFileBuffers(m_handle)) return ::GetLastError();
        return ::CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE)) ? 0 : ::GetLastError();
    }

    DWORD RenameTo(const std::string& path) {
        const DWORD began = ::GetTickCount();
        for (;;) {
            if (::MoveFileExA(m_path.c_str(), path.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                m_path.clear();
                return 0;
            }
            const DWORD code = ::GetLastError();
            if (!ReaderMayHoldIt(code) || ::GetTickCount() - began >= kRenameWaitMs) return code;
            ::Sleep(kRenameRetryMs);
        }
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::string m_path;
};

// Fails when path is not a name of a file, or exists as a directory or link.
Result<void> CheckTarget(const std::string& path, const PathParts& parts) {
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        return Refusal(path, "names a directory, not a file");
    }
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};  // missing, or creating it will say
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Refusal(path, "is a directory, not a file");
    }
    // A rename over a link would replace the link, not write where it leads.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Refusal(path, "not a plain file (a link is not replaced)");
    }
    return {};
}

}  // namespace

Result<void> CheckReplaceable(const std::string& path) {
    const PathParts parts = Split(path);
    Result<void> target = CheckTarget(path, parts);
    if (!target) return target;
    TemporaryFile probe;
    if (DWORD code = probe.Create(parts); code != 0) return CreateFailure(path, code);
    return {};
}

Result<void> ReplaceFileContent(const std::string& path, const std::string& content) {
    const PathParts parts = Split(path);
    Result<void> target = CheckTarget(path, parts);
    if (!target) return target;
    TemporaryFile file;
    DWORD code = file.Create(parts);
    if (code != 0) return CreateFailure(path, code);
    code = file.Write(content);
    if (code == 0) code = file.FlushAndClose();
    if (code == 0) code = file.RenameTo(path);
    if (code != 0) return Refusal(path, code);
    return {};
}

}  // namespace prninfo::cli
