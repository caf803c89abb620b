// SPDX-License-Identifier: Apache-2.0
// Waiting for the signals that steer the exporter: SIGINT and SIGTERM stop it, SIGHUP (where the
// system has it) makes it read its configuration again.
#ifndef PRNINFO_EXPORTER_STOP_SIGNALS_H
#define PRNINFO_EXPORTER_STOP_SIGNALS_H

#include <memory>

namespace prninfo::cli {

// Created before the server starts its threads, which then inherit the blocked signals; while it
// lives, a peer that hangs up does not end the process (SIGPIPE is ignored).
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Blocks until one of them comes; returns its name ("SIGINT", "SIGTERM" or "SIGHUP").
    const char* Wait();
    // True for the name of a signal that asks for a reload rather than a stop.
    static bool AsksReload(const char* name);

private:
    struct Masks;
    std::unique_ptr<Masks> masks_;
};

}  // namespace prninfo::cli

#endif
