// SPDX-License-Identifier: Apache-2.0
#include "connection_admission.h"

namespace prninfo::cli {

// A client without connections has no entry, since counts that reach 0 are erased; it counts as 0.
size_t ConnectionAdmission::CountOf(const std::string& client) const {
    auto found = per_client_.find(client);
    return found == per_client_.end() ? 0 : found->second;
}

// Ids grow with each admission and the map is ordered by them, so the first match is the oldest.
// Evicted entries are passed over, as their place has already been given away.
std::optional<ConnectionAdmission::Id> ConnectionAdmission::OldestIdle(
    const std::string& client) const {
    for (const auto& [id, entry] : entries_)
        if (entry.idle && !entry.evicted && entry.client == client) return id;
    return std::nullopt;
}

std::optional<ConnectionAdmission::Id> ConnectionAdmission::Evict(const std::string& client) {
    std::optional<Id> victim;
    // A client at its own limit must give up one of its own connections; cutting another client's
    // would leave it over its share.
    if (CountOf(client) >= limits_.max_per_client) {
        victim = OldestIdle(client);
    } else {
        // The client holding the most connections that has an idle one gives up its oldest;
        // between clients holding as many, the oldest idle connection goes.
        size_t most = 0;
        for (const auto& [holder, count] : per_client_) {
            if (count < most) continue;
            auto idle = OldestIdle(holder);
            // A client with nothing idle is skipped without raising `most`. On a tie the lower id
            // wins: with two clients at 3 connections and oldest idle ids 5 and 9, 5 goes.
            if (!idle || (count == most && victim && *victim < *idle)) continue;
            victim = idle;
            most = count;
        }
    }
    if (!victim) return std::nullopt;
    Entry& entry = entries_.at(*victim);
    // The place is free at once, but the entry stays until Leave, which sees this flag and does
    // not count it down twice.
    entry.evicted = true;
    --counted_;
    if (--per_client_[entry.client] == 0) per_client_.erase(entry.client);
    return victim;
}

ConnectionAdmission::Decision ConnectionAdmission::Admit(const std::string& client) {
    Decision decision;
    // One eviction is enough, as each admission adds one connection. If none is idle, the newcomer
    // is refused and nothing changes.
    if (counted_ >= limits_.max_connections || CountOf(client) >= limits_.max_per_client) {
        decision.evicted = Evict(client);
        if (!decision.evicted) return decision;
    }
    decision.admitted = true;
    decision.id = next_++;
    entries_.emplace(decision.id, Entry{client, true, false});
    ++per_client_[client];
    ++counted_;
    return decision;
}

void ConnectionAdmission::Busy(Id id) {
    auto found = entries_.find(id);
    if (found != entries_.end()) found->second.idle = false;
}

void ConnectionAdmission::Leave(Id id) {
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    if (!found->second.evicted) {
        --counted_;
        if (--per_client_[found->second.client] == 0) per_client_.erase(found->second.client);
    }
    entries_.erase(found);
}

}  // namespace prninfo::cli
