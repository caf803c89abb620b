#include "state_file_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "bounded_file.h"

namespace prninfo::sim {
namespace {

using nlohmann::json;

constexpr size_t kMaxStateBytes = 1 << 20;

struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

uint32_t CounterField(const json& counter, const std::string& field, const char* key) {
    const std::string name = field + "." + key;
    if (!counter.contains(key)) throw FieldError(name + ": missing");
    const json& value = counter[key];
    if (!value.is_number_unsigned() || value.get<uint64_t>() > 0xFFFFFFFFu)
        throw FieldError(name + ": must be a whole number from 0 to 4294967295");
    return static_cast<uint32_t>(value.get<uint64_t>());
}

std::map<std::string, CounterValue> ReadCounters(const json& root) {
    if (!root.is_object()) throw FieldError("the document: must be an object");
    if (!root.contains("counters")) throw FieldError("counters: missing");
    const json& values = root["counters"];
    if (!values.is_object()) throw FieldError("counters: must be an object");
    std::map<std::string, CounterValue> read;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::string field = "counters." + it.key();
        if (!it.value().is_object()) throw FieldError(field + ": must be an object");
        read[it.key()] = {CounterField(it.value(), field, "current"),
                          CounterField(it.value(), field, "cumulative")};
    }
    return read;
}

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// So that the rename itself survives a power cut. Some file systems refuse this; the rename
// has happened all the same.
void SyncDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool LoadStateFile(const std::string& path, std::map<std::string, CounterValue>* counters,
                   bool* found, std::string* error) {
    *found = false;
    std::string text;
    switch (ReadBoundedFile(path, kMaxStateBytes, &text, error)) {
        case FileRead::Missing:
            error->clear();
            return true;
        case FileRead::Failed:
            return false;
        case FileRead::Read:
            break;
    }
    try {
        *counters = ReadCounters(json::parse(text));
    } catch (const std::exception& e) {
        *error = path + ": not a state file: " + e.what();
        return false;
    }
    *found = true;
    return true;
}

bool SaveStateFile(const std::string& path, const std::string& profileName,
                   const std::map<std::string, CounterValue>& counters, std::string* error) {
    json root;
    root["profile"] = profileName;
    root["counters"] = json::object();
    for (const auto& [name, value] : counters)
        root["counters"][name] = {{"current", value.current}, {"cumulative", value.cumulative}};
    const std::string text = root.dump(2) + "\n";

    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = temporary + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        *error = temporary + ": cannot be written: " + std::strerror(written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot be replaced: " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectoryOf(path);
    return true;
}

}  // namespace prninfo::sim
