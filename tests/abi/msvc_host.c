// SPDX-License-Identifier: Apache-2.0
/* A host built and linked the MSVC way (clang for the -pc-windows-msvc target of the DLL's machine,
 * lld-link, no C runtime) against prninfo.lib alone: through the import pointers (dllimport, from
 * the header), through the thunks of a declaration of its own, and over a port of the compiler's
 * own C++ ABI. A wrong import name fails the load; a wrong convention unbalances the stack; a
 * wrong layout calls the wrong slot. The exit code has a bit per failed check. */
#include "prninfo.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* In msvc_host_thunks.c, which declares the export by hand. */
int32_t LineFeedsThroughThunk(PrnInfoHandle handle, uint32_t* value);
/* In msvc_port.cpp: queries over a port derived from CDevicePort; bits 32, 64 and 128. */
unsigned PortChecks(void);

void __cdecl HostStart(void) {
    unsigned failures = 0;
    uint32_t value = 7;
    PrnInfoHandle handle = Initialize(0);

    if (handle == 0) failures |= 1;
    if (GetLineFeedCounter(handle, &value) != RC_ERR_PARAMETER || value != 7) failures |= 2;
    if (LineFeedsThroughThunk(handle, &value) != RC_ERR_PARAMETER || value != 7) failures |= 16;
    if (GetMaintenanceCounter(handle, 1, 0, &value) != RC_ERR_PARAMETER) failures |= 4;
    Finalize(&handle);
    if (handle != 0) failures |= 8;
    failures |= PortChecks();
    ExitProcess(failures);
}
