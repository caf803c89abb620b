// SPDX-License-Identifier: Apache-2.0
/* The consumer's use of the C host library: a port of C callbacks, whose name the library reads. */
#include "host_ports.h"

#include <prninfo/prninfo_host.h>
#include <stdio.h>
#include <string.h>

// Reads a printer name through the host library in two ways, over a port built from C callbacks
// and over one opened from a URI. Both functions create the port, make a handle over it, ask for
// the name, then release the handle before the port it was made over. The callback port's read and
// write report offline, which leaves GiveName as the source of the name.
static uint32_t PRNINFO_CALL Refuse(void* context, uint8_t* buffer, uint32_t capacity,
                                    uint32_t* count, uint32_t timeout) {
    (void)context, (void)buffer, (void)capacity, (void)count, (void)timeout;
    return PORT_ERR_OFFLINE;
}

static uint32_t PRNINFO_CALL RefuseWrite(void* context, const uint8_t* bytes, uint32_t length,
                                         uint32_t* count, uint32_t timeout) {
    (void)context, (void)bytes, (void)length, (void)count, (void)timeout;
    return PORT_ERR_OFFLINE;
}

// The cast keeps a byte above 0x7F from being sign-extended where char is signed: 0xE9 becomes
// 0x00E9, not 0xFFE9.
static uint32_t PRNINFO_CALL GiveName(void* context, uint16_t* buffer) {
    const char* name = (const char*)context;
    size_t i;
    for (i = 0; name[i] != '\0'; ++i) buffer[i] = (uint8_t)name[i];
    return PORT_OK;
}

int32_t NameThroughCallbackPort(const char* name, char* buffer, int32_t size) {
    PrnInfoPortCallbacks callbacks = {0};
    char error[128] = "";
    CDevicePort* port;
    PrnInfoHandle handle;
    int32_t result;
    callbacks.Read = Refuse;
    callbacks.Write = RefuseWrite;
    callbacks.GetPrinterName = GiveName;
    // The name itself travels as the context pointer, so it must stay valid until the port is
    // destroyed. The cast drops const, but GiveName only reads through it.
    port = PrnInfoCreatePort(&callbacks, (void*)name, error, sizeof error);
    if (port == NULL) return RC_ERR_PARAMETER;
    handle = Initialize(port);
    result = handle != NULL ? GetPrinterName(handle, buffer, size) : RC_ERR_MEMORY;
    Finalize(&handle);
    PrnInfoDestroyPort(port);
    return result;
}

int32_t NameThroughUriPort(const char* uri, char* buffer, int32_t size) {
    char error[256] = "";
    CDevicePort* port = PrnInfoOpenPort(uri, error, sizeof error);
    PrnInfoHandle handle;
    int32_t result;
    if (port == NULL) {
        printf("%s\n", error);
        return RC_ERR_PARAMETER;
    }
    handle = Initialize(port);
    // A failed Initialize sets a result instead of returning, so the port is still destroyed
    // below.
    result = handle != NULL ? GetPrinterName(handle, buffer, size) : RC_ERR_MEMORY;
    Finalize(&handle);
    PrnInfoDestroyPort(port);
    return result;
}

const char* HostLibraryVersion(void) {
    return PrnInfoHostVersion();
}
