// SPDX-License-Identifier: Apache-2.0
#include <pthread.h>
#include <signal.h>

#include <cstring>

#include "stop_signals.h"

namespace prninfo::cli {

// SIGINT, SIGTERM and SIGHUP wait for sigwait in the thread that waits: blocked here, before the
// server starts its threads, which inherit the mask.
struct StopSignals::Masks {
    sigset_t set, old;
};

StopSignals::StopSignals() : masks_(new Masks) {
    sigemptyset(&masks_->set);
    sigaddset(&masks_->set, SIGINT);
    sigaddset(&masks_->set, SIGTERM);
    sigaddset(&masks_->set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &masks_->set, &masks_->old);
    signal(SIGPIPE, SIG_IGN);
}

StopSignals::~StopSignals() {
    pthread_sigmask(SIG_SETMASK, &masks_->old, nullptr);
}

const char* StopSignals::Wait() {
    int signal = 0;
    sigwait(&masks_->set, &signal);
    return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
}

bool StopSignals::AsksReload(const char* name) {
    return std::strcmp(name, "SIGHUP") == 0;
}

}  // namespace prninfo::cli
