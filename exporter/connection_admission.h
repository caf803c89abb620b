// SPDX-License-Identifier: Apache-2.0
// Which connections the exporter takes: at most so many at once, and so many from one client
// address, so that one client cannot fill the exporter. A connection that has not yet sent its
// request whole is idle; when the limits are reached, the oldest idle one of the client holding
// the most gives way to the newcomer, so idle connections cannot lock the others out, and a
// client that keeps connections busy only ever holds its own share.
#ifndef PRNINFO_EXPORTER_CONNECTION_ADMISSION_H
#define PRNINFO_EXPORTER_CONNECTION_ADMISSION_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace prninfo::cli {

struct AdmissionLimits {
    size_t max_connections = 256;
    size_t max_per_client = 128;
};

// Not thread-safe: its owner holds it under a lock.
class ConnectionAdmission {
public:
    using Id = uint64_t;

    struct Decision {
        bool admitted = false;
        Id id = 0;                  // the newcomer's, when admitted
        std::optional<Id> evicted;  // an idle connection to cut to make room for it
    };

    explicit ConnectionAdmission(AdmissionLimits limits) : limits_(limits) {}

    Decision Admit(const std::string& client);
    // Its request came whole: it is no longer idle.
    void Busy(Id id);
    // It ended (also one that was evicted).
    void Leave(Id id);

    // Connections counted against the limits: every one but those evicted and not gone yet.
    size_t Count() const { return counted_; }
    size_t CountOf(const std::string& client) const;

private:
    struct Entry {
        std::string client;
        bool idle = true;
        bool evicted = false;
    };
    std::optional<Id> OldestIdle(const std::string& client) const;
    std::optional<Id> Evict(const std::string& client);

    AdmissionLimits limits_;
    std::map<Id, Entry> entries_;  // by id, which grows with each: oldest first
    std::map<std::string, size_t> per_client_;
    size_t counted_ = 0;
    Id next_ = 1;
};

}  // namespace prninfo::cli

#endif
