// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "pause.h"

// Hands the count straight to Sleep, for which 0xFFFFFFFF means waiting forever.
void PlatformPause(uint32_t milliseconds) {
    Sleep(milliseconds);
}
