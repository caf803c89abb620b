// SPDX-License-Identifier: Apache-2.0
// Open descriptors (handles on Windows) of this process, to show that a port leaves none behind.
#ifndef PRNINFO_TEST_DESCRIPTOR_COUNT_H
#define PRNINFO_TEST_DESCRIPTOR_COUNT_H

#if defined(_WIN32)
#include <windows.h>

inline int OpenDescriptors() {
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}
#else
#include <dirent.h>

inline int OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}
#endif

#endif
