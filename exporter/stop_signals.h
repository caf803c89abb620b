// Waiting for the signals that stop the exporter: SIGINT and SIGTERM.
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

    // Blocks until one of them comes; returns its name ("SIGINT" or "SIGTERM").
    const char* Wait();

private:
    struct Masks;
    std::unique_ptr<Masks> masks_;
};

}  // namespace prninfo::cli

#endif
