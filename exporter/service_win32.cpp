// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <exception>
#include <iostream>

#include "event_log_win32.h"
#include "report/exit_status.h"
#include "service.h"
#include "stop_request_win32.h"

namespace prninfo::cli {
namespace {

// The service manager calls back without a context: one service per process.
struct Service {
    // Points at RunServing's argument, which stays alive because the dispatcher call there blocks
    // until the service has stopped.
    const ServeFunction* serve = nullptr;
    SERVICE_STATUS_HANDLE handle = nullptr;
    // Kept between reports so that the checkpoint goes on counting from one to the next.
    SERVICE_STATUS status{};
    int exit_status = 0;
};
Service g_service;

void Report(DWORD state, DWORD wait_hint = 0) {
    SERVICE_STATUS& status = g_service.status;
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Stop and shutdown are accepted only while running, so the manager sends neither during the
    // start.
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWaitHint = wait_hint;
    // A rising checkpoint shows the service manager that a pending start or stop is making
    // progress.
    if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) ++status.dwCheckPoint;
    if (state == SERVICE_STOPPED) {
        status.dwCheckPoint = 0;
        // The manager reads the service's own code only beside ERROR_SERVICE_SPECIFIC_ERROR. An
        // exit status of 3 is thus reported as that error with specific code 3, and 0 as NO_ERROR.
        status.dwWin32ExitCode =
            g_service.exit_status == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = static_cast<DWORD>(g_service.exit_status);
    }
    if (g_service.handle != nullptr) ::SetServiceStatus(g_service.handle, &status);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // A device's poll in progress ends within its --timeout.
            Report(SERVICE_STOP_PENDING, 30000);
            // Only asks for the stop and returns, as a control handler must not block. ServiceMain
            // reports SERVICE_STOPPED once serve has returned.
            RequestStop(control == SERVICE_CONTROL_STOP ? "service stop" : "system shutdown");
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

int ServeLogged(std::ostream& log) {
    ServeHooks hooks;
    hooks.listening = [] { Report(SERVICE_RUNNING); };
    // The process ends without returning to ServiceMain, so the final state must be reported here,
    // with the status stored first because Report reads it.
    hooks.exiting_now = [](int status) {
        g_service.exit_status = status;
        Report(SERVICE_STOPPED);
    };
    // An exception must not leave ServiceMain, which the system calls; it becomes a log line and
    // an exit status.
    try {
        return (*g_service.serve)(log, log, hooks);
    } catch (const std::exception& e) {
        log << "prninfo exporter: internal error: " << e.what() << std::endl;
    } catch (...) {
        log << "prninfo exporter: internal error" << std::endl;
    }
    return kExitInternalError;
}

void WINAPI ServiceMain(DWORD, char**) {
    g_service.handle = ::RegisterServiceCtrlHandlerExA("", OnControl, nullptr);
    if (g_service.handle == nullptr) return;
    Report(SERVICE_START_PENDING, 30000);
    EventLogStream log;
    g_service.exit_status = ServeLogged(log);
    // Before the stopped report, because the process may end soon after it.
    log.flush();
    Report(SERVICE_STOPPED);
}

}  // namespace

void AddServiceOption(CLI::App& command, bool* service) {
    command.add_flag("--service", *service,
                     "Run as the Windows service that the service manager starts (the command "
                     "line of sc create): stopped by it, logging to the event log");
    // Appends to the footer the command already has, which setting it alone would replace.
    command.footer(command.get_footer() +
                   "\nOn Windows Ctrl+C stops it, and POST /-/reload reads the files again.\n"
                   "With --service the service manager runs it (the README gives the sc create\n"
                   "line): sc stop stops it, and it logs to the event log (Application, prninfo).");
}

int RunServing(bool service, const ServeFunction& serve) {
    if (!service) return serve(std::cout, std::cerr, {});
    g_service.serve = &serve;
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(""), ServiceMain}, {nullptr, nullptr}};
    // The dispatcher returns true only after the service has stopped, so exit_status is final by
    // then.
    if (::StartServiceCtrlDispatcherA(table)) return g_service.exit_status;
    const DWORD error = ::GetLastError();
    // This error means that the process was not started by the service manager, typically by
    // someone typing the command in a console, so the text explains the use.
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
        std::cerr << "prninfo exporter: --service is the command line of a Windows service; the "
                     "service manager runs it (sc create ... binPath= \"prninfo.exe exporter "
                     "--service ...\", then sc start). Without --service the exporter runs "
                     "here.\n";
        return kExitCommandLine;
    }
    std::cerr << "prninfo exporter: the service manager refused the service (error " << error
              << ")\n";
    return kExitInternalError;
}

}  // namespace prninfo::cli
