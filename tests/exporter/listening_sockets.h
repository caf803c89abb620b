// SPDX-License-Identifier: Apache-2.0
// The TCP sockets a process listens on, from /proc: its socket descriptors matched against the
// kernel's tables of sockets in LISTEN.
#ifndef PRNINFO_TESTS_EXPORTER_LISTENING_SOCKETS_H
#define PRNINFO_TESTS_EXPORTER_LISTENING_SOCKETS_H

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace prninfo::test {

// The local address (hex, as /proc/net/tcp writes it, e.g. "0100007F:1F90") of each listening
// socket of the process, by inode; "self" for this process.
inline std::set<std::string> ListeningSockets(const std::string& pid = "self") {
    std::set<std::string> mine;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.rfind("socket:[", 0) == 0) mine.insert(target.substr(8, target.size() - 9));
    }
    std::set<std::string> listening;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        std::ifstream lines("/proc/" + pid + table);
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "0A" && mine.count(inode)) listening.insert(local);
        }
    }
    return listening;
}

}  // namespace prninfo::test

#endif
