// SPDX-License-Identifier: Apache-2.0
#include "replace_file.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "replace_file_system.h"
#include "text_escape.h"
#include "transport/system_error.h"

namespace prninfo::cli {
namespace {

namespace fs = file_system;

struct PathParts {
    std::string directory;  // with its closing separator; empty for the current directory
    std::string name;
};

PathParts Split(const std::string& path) {
    const size_t end = path.find_last_of(fs::kPathSeparators);
    if (end == std::string::npos) return {"", path};
    return {path.substr(0, end + 1), path.substr(end + 1)};
}

Failure Refusal(const std::string& path, const std::string& reason) {
    return Failure{"'" + TerminalText(path) + "': " + reason};
}

Failure Refusal(const std::string& path, int code) {
    return Refusal(path, transport::SystemErrorText(code));
}

Failure CreateFailure(const std::string& path, int code) {
    return Refusal(path,
                   "cannot create a file in its directory: " + transport::SystemErrorText(code));
}

constexpr int kNameAttempts = 100;

// Hidden, and not ending like the target, so that a collector reading *.prom never picks it up.
std::string TemporaryName(const PathParts& parts) {
    static std::atomic<unsigned> serial{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return parts.directory + "." + parts.name + "." + std::to_string(fs::ProcessId()) + "-" +
           std::to_string(now % 1000000) + "-" + std::to_string(++serial) + ".tmp";
}

// A file of our own beside the target, removed again unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (m_handle != fs::kNoHandle) fs::Close(m_handle);
        if (!m_path.empty()) fs::Remove(m_path);
    }

    int Create(const PathParts& parts) {
        int code = 0;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string path = TemporaryName(parts);
            code = fs::CreateNew(path, &m_handle);
            if (code == 0) {
                m_path = path;
                return 0;
            }
            if (!fs::AlreadyExists(code)) return code;
        }
        return code;
    }

    int KeepModeOf(const fs::Target& target) { return fs::KeepMode(m_handle, target); }
    int Write(const std::string& content) { return fs::WriteAll(m_handle, content); }

    // Flushed before the rename: after a crash the name holds the old content or the new.
    int FlushAndClose() {
        if (const int code = fs::Flush(m_handle); code != 0) return code;
        return fs::Close(std::exchange(m_handle, fs::kNoHandle));
    }

    int RenameTo(const std::string& path) {
        if (const int code = fs::RenameOver(m_path, path); code != 0) return code;
        m_path.clear();
        return 0;
    }

private:
    fs::Handle m_handle = fs::kNoHandle;
    std::string m_path;
};

// Fails when path is not a name of a file, or exists as something other than a file.
Result<void> CheckTarget(const std::string& path, const PathParts& parts, fs::Target* target) {
    if (parts.name.empty() || parts.name == "." || parts.name == "..") {
        return Refusal(path, "names a directory, not a file");
    }
    if (const int code = fs::InspectTarget(path, target); code != 0) return Refusal(path, code);
    switch (target->kind) {
        case fs::TargetKind::kDirectory:
            return Refusal(path, "is a directory, not a file");
        // A rename over a link, device or pipe would replace it, not write where it leads.
        case fs::TargetKind::kOther:
            return Refusal(path, fs::kNotAFileReason);
        case fs::TargetKind::kMissing:
        case fs::TargetKind::kFile:
            break;
    }
    return {};
}

}  // namespace

Result<void> CheckReplaceable(const std::string& path) {
    const PathParts parts = Split(path);
    fs::Target target;
    Result<void> checked = CheckTarget(path, parts, &target);
    if (!checked) return checked;
    TemporaryFile probe;
    if (const int code = probe.Create(parts); code != 0) return CreateFailure(path, code);
    return {};
}

Result<void> ReplaceFileContent(const std::string& path, const std::string& content) {
    const PathParts parts = Split(path);
    fs::Target target;
    Result<void> checked = CheckTarget(path, parts, &target);
    if (!checked) return checked;
    TemporaryFile file;
    int code = file.Create(parts);
    if (code != 0) return CreateFailure(path, code);
    if (target.kind == fs::TargetKind::kFile) code = file.KeepModeOf(target);
    if (code == 0) code = file.Write(content);
    if (code == 0) code = file.FlushAndClose();
    if (code == 0) code = file.RenameTo(path);
    if (code != 0) return Refusal(path, code);
    fs::FlushDirectory(parts.directory);
    return {};
}

}  // namespace prninfo::cli
