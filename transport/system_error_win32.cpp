// SPDX-License-Identifier: Apache-2.0
// Brings windows.h after itself; windows.h first would bring the old winsock.h.
#include <winsock2.h>

#include "system_error.h"

namespace prninfo::transport {

// Win32 and Winsock codes do not overlap, so one table serves both.
LinkEvent EventOfSystemError(int code) {
    // Socket codes and device handle codes with the same meaning for a link share a case, so
    // callers need not know which kind of handle failed.
    switch (code) {
        case 0:
            return LinkEvent::kOk;
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAENOTCONN:
        case WSAESHUTDOWN:
        case WSAENETRESET:
        case ERROR_BROKEN_PIPE:
        case ERROR_NETNAME_DELETED:
            return LinkEvent::kReset;
        case WSAECONNREFUSED:
        case ERROR_CONNECTION_REFUSED:
            return LinkEvent::kRefused;
        case WSAETIMEDOUT:
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
        case WSAEHOSTDOWN:
        case WSAENETDOWN:
        // The timeout code of device handles, placed with the socket timeouts.
        case ERROR_SEM_TIMEOUT:
            return LinkEvent::kUnreachable;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_INVALID_HANDLE:
        // I/O cancelled on a handle is reported as the device being gone.
        case ERROR_OPERATION_ABORTED:
            return LinkEvent::kDeviceGone;
        case ERROR_ACCESS_DENIED:
        case WSAEACCES:
            return LinkEvent::kDenied;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case WSAENOBUFS:
            return LinkEvent::kNoMemory;
        default:
            // Any code without a case of its own still counts as a failure, never as kOk.
            return LinkEvent::kIoError;
    }
}

std::string SystemErrorText(int code) {
    char buffer[256] = {};
    // No arguments are passed for placeholders such as %1 in a system message, so FormatMessage
    // must be told to leave them alone.
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    // System messages end with a full stop and a line break, which would split the longer message
    // they are put into: "Access is denied.\r\n" becomes "Access is denied".
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' ||
                          buffer[length - 1] == '.' || buffer[length - 1] == ' ')) {
        buffer[--length] = '\0';
    }
    // A code the system has no text for, say 99999, gives "error 99999".
    return length > 0 ? std::string(buffer) : "error " + std::to_string(code);
}

int LastSystemError() {
    // The next API call may replace the thread's last error, so ask for it before doing anything
    // else.
    return static_cast<int>(GetLastError());
}
int LastSocketError() {
    return WSAGetLastError();
}

}  // namespace prninfo::transport
