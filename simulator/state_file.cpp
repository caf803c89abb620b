/*
 * Keeps counters between runs as a JSON object with the profile name and a current and cumulative
 * value for each counter. Loading parses the file into a map of its own and hands it over only
 * when the whole document was read. Saving builds the document, writes it to a neighbouring
 * temporary file and renames that over the target. The two functions share no state; the layout of
 * "counters" is what ties them together, so a change to one side needs the same change in the
 * other.
 */
#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace prninfo::sim {

using nlohmann::json;

bool LoadStateFile(const std::string& path, std::map<std::string, CounterValue>* counters,
                   bool* found, std::string* error) {
    *found = false;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // On a first run there is no file yet, so this succeeds with *found still false.
        if (errno == ENOENT) return true;
        *error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    try {
        const json root = json::parse(text.str());
        const json& values = root.at("counters");
        std::map<std::string, CounterValue> read;
        for (auto it = values.begin(); it != values.end(); ++it) {
            CounterValue v;
            v.current = it.value().at("current").get<uint32_t>();
            v.cumulative = it.value().at("cumulative").get<uint32_t>();
            read[it.key()] = v;
        }
        *counters = std::move(read);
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
    // In the same directory, so the rename stays within one file system.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << root.dump(2) << '\n';
        // Pushes buffered text out now, so that a full disk shows in the stream state before the
        // old file is replaced.
        file.flush();
        if (!file) {
            *error = temporary + ": cannot be written: " + std::strerror(errno);
            std::remove(temporary.c_str());
            return false;
        }
    }
#if defined(_WIN32)
    std::remove(path.c_str());  // rename does not replace on Windows
#endif
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot be replaced: " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace prninfo::sim
