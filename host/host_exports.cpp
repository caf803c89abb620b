// SPDX-License-Identifier: Apache-2.0
// The C boundary: nothing thrown inside gets past it.
#include <cstring>
#include <new>
#include <string>

#include "callback_port.h"
#include "port_registry.h"
#include "prninfo_host.h"
#include "prninfo_version.h"
#include "result_codes.h"
#include "result_names.h"
#include "uri_port.h"

namespace {

// Copies as much of text as fits and ends it with a zero byte. With errorSize 8, "out of memory"
// is cut to its first 7 characters plus the terminator.
void CopyError(const std::string& text, char* error, uint32_t errorSize) {
    // A size of 0 must leave here: errorSize - 1 would wrap to the largest uint32_t and the copy
    // would run past the buffer.
    if (error == nullptr || errorSize == 0) return;
    const size_t length = text.size() < errorSize - 1 ? text.size() : errorSize - 1;
    std::memcpy(error, text.data(), length);
    error[length] = '\0';
}

// Runs open(&reason); on failure, or on anything thrown, the reason goes to the caller's buffer.
template <class Open>
CDevicePort* OpenReportingError(Open open, char* error, uint32_t errorSize) noexcept {
    std::string reason;
    try {
        CDevicePort* port = open(&reason);
        if (port != nullptr) {
            // Success leaves an empty string, so a message from an earlier failure does not linger
            // in a reused buffer.
            CopyError("", error, errorSize);
            return port;
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one for this text to be used.
        reason = "out of memory";
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unexpected failure";
    }
    // The function is noexcept, so an exception escaping here would end the process. A failed copy
    // costs only the message; the null return still reports the failure.
    try {
        CopyError(reason, error, errorSize);
    } catch (...) {
    }
    return nullptr;
}

}  // namespace

extern "C" {

PRNINFO_HOST_API CDevicePort* PRNINFO_CALL PrnInfoOpenPort(const char* uri, char* error,
                                                           uint32_t errorSize) noexcept {
    return OpenReportingError(
        [uri](std::string* reason) -> CDevicePort* {
            // OpenUriPort takes a std::string, and building one from a null pointer is undefined,
            // so null is turned away first.
            if (uri == nullptr) {
                *reason = "no URI given";
                return nullptr;
            }
            return prninfo::host::OpenUriPort(uri, reason);
        },
        error, errorSize);
}

PRNINFO_HOST_API CDevicePort* PRNINFO_CALL PrnInfoCreatePort(const PrnInfoPortCallbacks* callbacks,
                                                             void* context, char* error,
                                                             uint32_t errorSize) noexcept {
    return OpenReportingError(
        [callbacks, context](std::string* reason) -> CDevicePort* {
            auto port = prninfo::host::MakeCallbackPort(callbacks, context, reason);
            // Register takes ownership and deletes the port itself if recording it throws. A null
            // port means MakeCallbackPort has already filled in the reason.
            return port ? prninfo::host::Register(std::move(port)) : nullptr;
        },
        error, errorSize);
}

PRNINFO_HOST_API int32_t PRNINFO_CALL PrnInfoSetAnswerWait(CDevicePort* port,
                                                           uint32_t milliseconds) noexcept {
    try {
        // A null port or a callback port is not found as a URI port and gives RC_ERR_PARAMETER;
        // RC_ERR_UNKNOWN is kept for a thrown exception.
        return prninfo::host::SetAnswerWait(port, milliseconds) ? RC_SUCCESS : RC_ERR_PARAMETER;
    } catch (...) {
        return RC_ERR_UNKNOWN;
    }
}

PRNINFO_HOST_API int32_t PRNINFO_CALL PrnInfoPortOutcome(CDevicePort* port, int32_t code) noexcept {
    try {
        return prninfo::host::UriPortOutcome(port, code);
    } catch (...) {
        // If the lookup throws, the caller gets its own code back rather than a new error that
        // would hide it.
        return code;
    }
}

PRNINFO_HOST_API void PRNINFO_CALL PrnInfoDestroyPort(CDevicePort* port) noexcept {
    if (port == nullptr) return;
    try {
        // The false that Destroy returns for an unknown port is dropped, as this function has no
        // result to carry it.
        prninfo::host::Destroy(port);
    } catch (...) {
    }
}

PRNINFO_HOST_API const char* PRNINFO_CALL PrnInfoResultName(int32_t result) noexcept {
    return prninfo::host::ResultName(result);
}

PRNINFO_HOST_API const char* PRNINFO_CALL PrnInfoResultMeaning(int32_t result) noexcept {
    return prninfo::host::ResultMeaning(result);
}

PRNINFO_HOST_API const char* PRNINFO_CALL PrnInfoHostVersion(void) noexcept {
    return PRNINFO_VERSION_STRING;
}

}  // extern "C"
