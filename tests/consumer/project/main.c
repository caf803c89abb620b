// SPDX-License-Identifier: Apache-2.0
/* The C side of the consumer: the headers by their installed path, the version they carry, and
 * calls into the library through the import the package set up. */
#include <prninfo/prninfo.h>
#include <prninfo/prninfo_version.h>
#include <stdio.h>
#include <string.h>

#include "host_ports.h"
#include "name_port.h"

#define STRINGIFY(x) #x
#define EXPAND(x) STRINGIFY(x)

static int g_failures = 0;

static void Expect(int condition, const char* what) {
    printf("%s: %s\n", condition ? "ok" : "FAILED", what);
    if (!condition) ++g_failures;
}

int main(void) {
    char name[64] = {0};
    PrnInfoHandle handle = Initialize(NULL);
    uint32_t value = 0;

    Expect(strcmp(PRNINFO_VERSION_STRING, CONSUMER_EXPECTED_VERSION) == 0,
           "the header's version is the package's version " CONSUMER_EXPECTED_VERSION);
    Expect(strcmp(PRNINFO_VERSION_STRING,
                  EXPAND(PRNINFO_VERSION_MAJOR) "." EXPAND(PRNINFO_VERSION_MINOR) "." EXPAND(
                      PRNINFO_VERSION_PATCH)) == 0,
           "the version string is major.minor.patch");

    Expect(handle != NULL, "Initialize");
    Expect(GetLineFeedCounter(handle, &value) == RC_ERR_PARAMETER,
           "a handle over no port is refused");
    Finalize(&handle);
    Expect(handle == NULL, "Finalize clears the handle");

    Expect(ReadNameThroughLibrary(name, sizeof name) == RC_SUCCESS, "GetPrinterName");
    Expect(strcmp(name, ConsumerPrinterName()) == 0, "the name the port gave");

    Expect(strcmp(HostLibraryVersion(), PRNINFO_VERSION_STRING) == 0,
           "the host library's version is the headers' version");
    Expect(NameThroughCallbackPort("Callback Printer", name, sizeof name) == RC_SUCCESS &&
               strcmp(name, "Callback Printer") == 0,
           "GetPrinterName over a callback port of the host library");
    /* The simulator's profiles are built into the installed library: no file is needed. */
    Expect(NameThroughUriPort("sim:", name, sizeof name) == RC_SUCCESS &&
               strcmp(name, "SIM-R80 Receipt") == 0,
           "GetPrinterName over the simulator through a URI port");

    printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
