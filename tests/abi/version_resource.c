// SPDX-License-Identifier: Apache-2.0
/* version_resource FILE...: each DLL or executable carries a version resource whose numbers and
 * texts are the project's version, as Windows itself reads them (GetFileVersionInfo). */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "prninfo_version.h"

// Checks each file named on the command line and turns the total of mismatches into the exit
// status. Check loads a file's resource into one static buffer, compares the binary version
// numbers, then has StringIs compare the text entries in the same buffer. Fail prints its line and
// returns 1, so a caller can either return it at once or add it to a running count.
static int Fail(const char* file, const char* what) {
    printf("FAILED: %s: %s\n", file, what);
    return 1;
}

// Whichever separator comes last wins, so out/bin\a.dll gives a.dll; a path with neither is
// returned whole.
static const char* FileName(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* backslash = strrchr(path, '\\');
    if (backslash > slash) slash = backslash;
    return slash != NULL ? slash + 1 : path;
}

// Looks only in the 040904B0 block: the same text stored under another language and code page
// still fails. The value found points into info and is not freed.
static int StringIs(const char* file, void* info, const char* name, const char* expected) {
    char query[64];
    char* value = NULL;
    UINT length = 0;
    snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", name);
    if (!VerQueryValueA(info, query, (void**)&value, &length) || value == NULL)
        return Fail(file, name);
    if (strcmp(value, expected) != 0) {
        printf("FAILED: %s: %s is \"%s\", expected \"%s\"\n", file, name, value, expected);
        return 1;
    }
    return 0;
}

static int Check(const char* file) {
    static char info[8192];
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    DWORD size = GetFileVersionInfoSizeA(file, NULL);
    // MAKELONG takes the low word first, so version 1.2.3 gives high 0x00010002 and low
    // 0x00030000.
    const DWORD high = MAKELONG(PRNINFO_VERSION_MINOR, PRNINFO_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, PRNINFO_VERSION_PATCH);
    int failures = 0;

    // A resource larger than the buffer is refused with the same message as an absent one, so the
    // queries below work on a complete copy.
    if (size == 0 || size > sizeof info) return Fail(file, "no version resource");
    if (!GetFileVersionInfoA(file, 0, size, info)) return Fail(file, "GetFileVersionInfo");
    if (!VerQueryValueA(info, "\\", (void**)&fixed, &length) || length < sizeof *fixed)
        return Fail(file, "no fixed file information");
    // From here mismatches are added up instead of returned, so one run reports them all.
    if (fixed->dwSignature != 0xFEEF04BDu) failures += Fail(file, "bad signature");
    if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low)
        failures += Fail(file, "file version differs from the headers' version");
    if (fixed->dwProductVersionMS != high || fixed->dwProductVersionLS != low)
        failures += Fail(file, "product version differs from the headers' version");
    failures += StringIs(file, info, "FileVersion", PRNINFO_VERSION_STRING);
    failures += StringIs(file, info, "ProductVersion", PRNINFO_VERSION_STRING);
    // The comparison is exact, including case, so a renamed copy of the file fails here.
    failures += StringIs(file, info, "OriginalFilename", FileName(file));
    if (failures == 0) printf("%s: version %s\n", file, PRNINFO_VERSION_STRING);
    return failures;
}

int main(int argc, char** argv) {
    int failures = 0;
    int i;
    if (argc < 2) {
        printf("usage: version_resource FILE...\n");
        return 2;
    }
    for (i = 1; i < argc; ++i) failures += Check(argv[i]);
    return failures == 0 ? 0 : 1;
}
