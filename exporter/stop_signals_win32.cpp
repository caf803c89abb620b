// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <atomic>

#include "stop_request_win32.h"
#include "stop_signals.h"

namespace prninfo::cli {
namespace {

std::atomic<const char*> g_cause{nullptr};

// Made on first use and kept for the process: a handler may set it at any moment.
HANDLE StopEvent() {
    static const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            RequestStop("Ctrl+C");
            return TRUE;
        case CTRL_BREAK_EVENT:
            RequestStop("Ctrl+Break");
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            RequestStop("console closed");
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void RequestStop(const char* cause) {
    const char* none = nullptr;
    g_cause.compare_exchange_strong(none, cause);
    ::SetEvent(StopEvent());
}

const char* WaitForStopRequest() {
    const HANDLE event = StopEvent();
    if (event == nullptr) {
        // Without an event there is nothing to wait on: poll for the cause.
        while (g_cause.load() == nullptr) ::Sleep(100);
    } else {
        ::WaitForSingleObject(event, INFINITE);
    }
    return g_cause.load();
}

struct StopSignals::Masks {};

StopSignals::StopSignals() {
    StopEvent();
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

const char* StopSignals::Wait() {
    return WaitForStopRequest();
}

// Windows has no SIGHUP: POST /-/reload reads the configuration again.
bool StopSignals::AsksReload(const char*) {
    return false;
}

}  // namespace prninfo::cli
