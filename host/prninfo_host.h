// SPDX-License-Identifier: Apache-2.0
/*
 * prninfo_host.h - ports for the prninfo library without writing C++.
 *
 * The library talks to a printer through a CDevicePort, a C++ class with a vtable (prninfo_port.h).
 * This separate library makes one for a host in any language that can call C:
 *   - PrnInfoOpenPort: a ready-made port over the device a URI names (tcp://HOST[:PORT],
 *     serial:PATH?..., usblp:/dev/usb/lpN, sim:[PROFILE][?...]);
 *   - PrnInfoCreatePort: a port whose every member calls one of the host's C functions with the
 *     host's context value.
 * Either kind is handed to Initialize like any port, must outlive every handle made over it, and
 * is released by PrnInfoDestroyPort.
 *
 * Threads: ports may be made and destroyed on any thread. Calls on one port must not overlap
 * (the library's own rule for a handle); separate ports may be used on separate threads, and each
 * offers its own printer name.
 *
 * Calling convention: PRNINFO_CALL (__stdcall on 32-bit Windows) for every function here and for
 * every callback. The DLL exports plain names.
 */
#ifndef PRNINFO_HOST_H
#define PRNINFO_HOST_H

#include <stdint.h>

#include "prninfo.h"

#if defined(_WIN32)
#if defined(PRNINFO_HOST_BUILDING)
#define PRNINFO_HOST_API
#else
#define PRNINFO_HOST_API __declspec(dllimport)
#endif
#elif defined(PRNINFO_HOST_BUILDING) && defined(__GNUC__)
#define PRNINFO_HOST_API __attribute__((visibility("default")))
#else
#define PRNINFO_HOST_API
#endif

#if defined(__cplusplus)
extern "C" {
#endif

/*
 * The members of a callback port, each given the context passed to PrnInfoCreatePort first and
 * otherwise the arguments and duties of the CDevicePort member of the same name (prninfo_port.h):
 * they return a port status (PORT_OK or a PORT_ERR_*), and Read and Write report their byte count
 * in *count. Read and Write are required; a null CheckStatus, BeginExchange, EndExchange or
 * PurgeInput answers PORT_OK; a null GetPrinterName offers no name (the library answers -9999).
 * GetPrinterName receives a zeroed buffer of PORT_PRINTER_NAME_CHARS 16-bit characters and leaves
 * a 0-terminated name in it.
 * The callbacks run on the thread that called the library, inside the library's call.
 */
typedef struct PrnInfoPortCallbacks {
    uint32_t(PRNINFO_CALL* Read)(void* context, uint8_t* buffer, uint32_t capacity, uint32_t* count,
                                 uint32_t timeout);
    uint32_t(PRNINFO_CALL* Write)(void* context, const uint8_t* bytes, uint32_t length,
                                  uint32_t* count, uint32_t timeout);
    uint32_t(PRNINFO_CALL* CheckStatus)(void* context);
    uint32_t(PRNINFO_CALL* BeginExchange)(void* context);
    uint32_t(PRNINFO_CALL* EndExchange)(void* context);
    uint32_t(PRNINFO_CALL* PurgeInput)(void* context);
    uint32_t(PRNINFO_CALL* GetPrinterName)(void* context, uint16_t* buffer);
} PrnInfoPortCallbacks;

/* Opens the device uri names. Returns the port, or null with the reason (naming the part of the
 * URI that is wrong, or why the device could not be opened) copied into error, cut to errorSize
 * bytes with its terminator. error may be null when errorSize is 0. */
PRNINFO_HOST_API CDevicePort* PRNINFO_CALL PrnInfoOpenPort(const char* uri, char* error,
                                                           uint32_t errorSize) PRNINFO_NOEXCEPT;

/*
 * A device stays silent on a command it lacks, and the library waits about 5 s for it (30 s on a
 * direct counter read). Once the device has answered, a URI port gives up on a silent command
 * after ten times the device's slowest answer, and never sooner than its answer wait: by default
 * PRNINFO_DEFAULT_ANSWER_WAIT_MS, as the prninfo tool. The library then returns RC_ERR_PORT_IO;
 * PrnInfoPortOutcome tells that apart from a failed link.
 */
#define PRNINFO_DEFAULT_ANSWER_WAIT_MS 300

/* Sets the answer wait of a port made by PrnInfoOpenPort, between library calls; 0 leaves every
 * wait to the library. RC_SUCCESS, or RC_ERR_PARAMETER for any other port. */
PRNINFO_HOST_API int32_t PRNINFO_CALL PrnInfoSetAnswerWait(CDevicePort* port,
                                                           uint32_t milliseconds) PRNINFO_NOEXCEPT;

/* The result code of the library call just made over port, as it happened: RC_ERR_NO_RESPONSE
 * when a URI port gave up waiting for the device's answer, code otherwise (always for a callback
 * port). Ask after every failed call: the port forgets at its next command. */
PRNINFO_HOST_API int32_t PRNINFO_CALL PrnInfoPortOutcome(CDevicePort* port,
                                                         int32_t code) PRNINFO_NOEXCEPT;

/* A port over the host's callbacks, which are copied; context is passed to each of them as it
 * is, never read. Returns null with the reason in error as above. */
PRNINFO_HOST_API CDevicePort* PRNINFO_CALL PrnInfoCreatePort(const PrnInfoPortCallbacks* callbacks,
                                                             void* context, char* error,
                                                             uint32_t errorSize) PRNINFO_NOEXCEPT;

/* Closes and releases a port made by PrnInfoOpenPort or PrnInfoCreatePort. Null, a port already
 * destroyed and a port made elsewhere are ignored. */
PRNINFO_HOST_API void PRNINFO_CALL PrnInfoDestroyPort(CDevicePort* port) PRNINFO_NOEXCEPT;

/* The name of a result code, e.g. "RC_ERR_NO_RESPONSE" for -64; null for a value that is none.
 * The text is constant: never freed. */
PRNINFO_HOST_API const char* PRNINFO_CALL PrnInfoResultName(int32_t result) PRNINFO_NOEXCEPT;

/* What a result code means, in a line, as the prninfo tool words it (e.g. "the device did not
 * answer" for -64); null for a value that is none. The text is constant: never freed. */
PRNINFO_HOST_API const char* PRNINFO_CALL PrnInfoResultMeaning(int32_t result) PRNINFO_NOEXCEPT;

/* The version of this library, "major.minor.patch" (the same as PRNINFO_VERSION_STRING). */
PRNINFO_HOST_API const char* PRNINFO_CALL PrnInfoHostVersion(void) PRNINFO_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* PRNINFO_HOST_H */
