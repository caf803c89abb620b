// SPDX-License-Identifier: Apache-2.0
/* A C99 host: the public headers compile as strict C, and a C program links against the shipped
 * library and calls through the same convention as a C++ host. */
#include <stdio.h>

#include "prninfo.h"

static int g_failures = 0;

static void Expect(int condition, const char* what) {
    if (!condition) {
        printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

static void PRNINFO_CALL OnProgress(int32_t percent, void* value) {
    (void)percent;
    (void)value;
}

int main(void) {
    PrinterInformationRecord info = {0};
    MaintenanceCounterRecord counters = {0};
    CDevicePort* port = NULL;
    int dummy = 0;
    PrnInfoHandle handle = Initialize(port);

    Expect(handle != NULL, "Initialize over no port gives a handle");
    Expect(RegisterCallback(handle, OnProgress, &dummy) == RC_SUCCESS, "RegisterCallback");
    Expect(RegisterCallback(handle, OnProgress, NULL) == RC_ERR_PARAMETER,
           "RegisterCallback refuses a null value");
    Expect(UnregisterCallback(handle) == RC_SUCCESS, "UnregisterCallback");
    Expect(GetPrinterInformation(NULL, &info, 0) == RC_ERR_PARAMETER,
           "GetPrinterInformation refuses a null handle");
    Expect(GetMaintenanceCounterValue(handle, NULL) == RC_ERR_PARAMETER,
           "GetMaintenanceCounterValue refuses a null record");
    Expect(GetMaintenanceCounterValue(NULL, &counters) == RC_ERR_PARAMETER,
           "GetMaintenanceCounterValue refuses a null handle");
    Finalize(&handle);
    Expect(handle == NULL, "Finalize clears the handle");

    printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
