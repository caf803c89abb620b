// SPDX-License-Identifier: Apache-2.0
#include <cerrno>
#include <cstring>

#include "system_error.h"

namespace prninfo::transport {

// Sorts errno values into the link events that callers act on, and turns them into text for
// messages. Device and socket failures share one table, since POSIX reports both through errno;
// that is also why the two Last functions read the same variable. A code not listed becomes
// kIoError.
LinkEvent EventOfSystemError(int code) {
    switch (code) {
        case 0:
            return LinkEvent::kOk;
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE:
        case ENOTCONN:
        case ESHUTDOWN:
        case ENETRESET:
            return LinkEvent::kReset;
        case ECONNREFUSED:
            return LinkEvent::kRefused;
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            return LinkEvent::kUnreachable;
        case ENODEV:
        case ENXIO:
        case ENOENT:
        case EBADF:
            return LinkEvent::kDeviceGone;
        case EACCES:
        case EPERM:
            return LinkEvent::kDenied;
        case ENOMEM:
        case ENOBUFS:
            return LinkEvent::kNoMemory;
        default:
            return LinkEvent::kIoError;
    }
}

std::string SystemErrorText(int code) {
    char buffer[256] = {};
    // The GNU variant may return a static string instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    // The returned pointer is used, not the buffer, which may have been left empty.
    return text != nullptr ? text : "error " + std::to_string(code);
}

int LastSystemError() {
    // Later library calls may overwrite errno, so read it straight after the failing call.
    return errno;
}
int LastSocketError() {
    return errno;
}

}  // namespace prninfo::transport
