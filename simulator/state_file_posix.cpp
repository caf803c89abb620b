// SPDX-License-Identifier: Apache-2.0
#include "state_file_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "bounded_file.h"

namespace prninfo::sim {
namespace {

using nlohmann::json;

// 1 << 20 is 1048576 bytes, the limit LoadStateFile gives the reader.
constexpr size_t kMaxStateBytes = 1 << 20;
// Names tried for the temporary file before giving up: each is new, so one taken by someone
// else is passed over, never opened.
constexpr int kTemporaryNameAttempts = 16;

// Thrown by the checks below with the field and the problem but no path. LoadStateFile adds the
// path, and catches this type ahead of std::exception so that a wrong field is told apart from
// text that is not JSON.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads one number of a counter; `field` is the path so far, so "counters.lines" and "current" are
// reported as "counters.lines.current".
uint32_t CounterField(const json& counter, const std::string& field, const char* key) {
    const std::string name = field + "." + key;
    // Must precede the lookup: operator[] on a const json object is undefined for a key it lacks.
    if (!counter.contains(key)) throw FieldError(name + ": missing");
    const json& value = counter[key];
    // Negative numbers and fractions, 1.0 included, are not of the unsigned kind. The value is
    // compared as 64 bits before it is narrowed, as 4294967296 would otherwise turn into 0.
    if (!value.is_number_unsigned() || value.get<uint64_t>() > 0xFFFFFFFFu)
        throw FieldError(name + ": must be a whole number from 0 to 4294967295");
    return static_cast<uint32_t>(value.get<uint64_t>());
}

std::string CounterNamesOf(const Profile& profile) {
    std::string names;
    for (const ProfileCounter& c : profile.counters) names += (names.empty() ? "" : ", ") + c.name;
    return names.empty() ? "none" : names;
}

bool HasCounter(const Profile& profile, const std::string& name) {
    for (const ProfileCounter& c : profile.counters) {
        if (c.name == name) return true;
    }
    return false;
}

// Refuses any key outside `known`. An empty `field` means the top level, so the message has no
// leading dot: "extra: unknown field" there, "counters.lines.extra: unknown field" below.
void CheckFields(const json& object, const std::string& field, const std::set<std::string>& known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (known.count(it.key()) == 0)
            throw FieldError((field.empty() ? "" : field + ".") + it.key() + ": unknown field");
    }
}

// Names must match exactly, so one profile's counters are not loaded into another's device.
void CheckProfile(const json& root, const Profile& profile) {
    if (!root.contains("profile")) throw FieldError("profile: missing");
    if (!root["profile"].is_string()) throw FieldError("profile: must be a string");
    const std::string of = root["profile"].get<std::string>();
    if (of != profile.name)
        throw FieldError("holds the counters of profile '" + of + "', not of '" + profile.name +
                         "': give --state a file of its own for each profile, or remove this one "
                         "to start from the profile's counters");
}

// Checks from the outside in, each value's type before its members are looked up, and throws at
// the first problem. The map is returned only when every entry has passed.
std::map<std::string, CounterValue> ReadCounters(const json& root, const Profile& profile) {
    if (!root.is_object()) throw FieldError("the document: must be an object");
    CheckFields(root, "", {"profile", "counters"});
    CheckProfile(root, profile);
    if (!root.contains("counters")) throw FieldError("counters: missing");
    const json& values = root["counters"];
    if (!values.is_object()) throw FieldError("counters: must be an object");
    std::map<std::string, CounterValue> read;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::string field = "counters." + it.key();
        if (!HasCounter(profile, it.key()))
            throw FieldError(field + ": not a counter of " + profile.name +
                             " (its counters: " + CounterNamesOf(profile) + ")");
        if (!it.value().is_object()) throw FieldError(field + ": must be an object");
        CheckFields(it.value(), field, {"current", "cumulative"});
        const CounterValue value = {CounterField(it.value(), field, "current"),
                                    CounterField(it.value(), field, "cumulative")};
        // Equal values pass, as in a counter that was never reset; current 120 with cumulative 100
        // is refused.
        if (value.cumulative < value.current)
            throw FieldError(field +
                             ".cumulative: below the current value, which a reset never raises");
        read[it.key()] = value;
    }
    return read;
}

// Repeats write until all the text is taken, since one call may accept only part of it. On false,
// errno holds the reason, which SaveStateFile reports.
bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // Interrupted by a signal before anything was written: the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing sets no errno, so one is supplied; going round again could loop
        // forever.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// "state.json" gives ".", "/state.json" gives "/" and "run/state.json" gives "run".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// So that the rename itself survives a power cut. Some file systems refuse this; the rename
// has happened all the same.
void SyncDirectoryOf(const std::string& path) {
    const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// A file made new beside `path` under a name no one has used: never one placed there before,
// nor what a link of that name points to.
int CreateTemporary(const std::string& path, std::string* temporary) {
    // The process id keeps concurrent processes apart, and the serial keeps apart the attempts and
    // saves of this one.
    static unsigned serial = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        *temporary = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++serial) +
                     "." + std::to_string(now % 1000000007);
        const int fd =
            ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name already taken is worth another try. Other failures, such as a directory
        // without write permission, go back at once with errno intact.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// *counters is assigned only after ReadCounters returns, so a refused file leaves the caller's map
// as it was.
bool LoadStateFile(const std::string& path, const Profile& profile,
                   std::map<std::string, CounterValue>* counters, bool* found, std::string* error) {
    *found = false;
    std::string text;
    switch (ReadBoundedFile(path, kMaxStateBytes, &text, error, Links::Refuse)) {
        case FileRead::Missing:
            // Missing counts as success here, so no message may be left behind.
            error->clear();
            return true;
        case FileRead::Failed:
            return false;
        case FileRead::Read:
            break;
    }
    try {
        *counters = ReadCounters(json::parse(text), profile);
    } catch (const FieldError& e) {
        *error = path + ": " + e.what();
        return false;
    } catch (const std::exception& e) {
        *error = path + ": not a state file: " + e.what();
        return false;
    }
    *found = true;
    return true;
}

// The order matters: write, fsync, close, rename, then sync the directory. Renaming before the
// data is on the disk could leave an empty or partial file under the real name after a power cut.
// Until the rename, a failure removes the temporary file and leaves the old state alone.
bool SaveStateFile(const std::string& path, const std::string& profileName,
                   const std::map<std::string, CounterValue>& counters, std::string* error) {
    json root;
    root["profile"] = profileName;
    root["counters"] = json::object();
    for (const auto& [name, value] : counters)
        root["counters"][name] = {{"current", value.current}, {"cumulative", value.cumulative}};
    const std::string text = root.dump(2) + "\n";

    std::string temporary;
    const int fd = CreateTemporary(path, &temporary);
    if (fd < 0) {
        *error = path + ": no temporary file can be made beside it in " + DirectoryOf(path) + ": " +
                 std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Kept now because close may overwrite errno before the message is made.
    const int writeErrno = errno;
    // close stands first in the condition so that it runs even when the write failed; its own
    // error counts too, as some file systems report a failed write only then.
    if (::close(fd) != 0 || !written) {
        *error = temporary + ": cannot be written: " + std::strerror(written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename replaces the name itself: a link put there since the start is replaced, and
    // what it pointed to is left as it was.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot be replaced: " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // Has no say in the result: the new state is already in place under its name.
    SyncDirectoryOf(path);
    return true;
}

}  // namespace prninfo::sim
