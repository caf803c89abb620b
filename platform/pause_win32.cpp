#include <windows.h>

#include "pause.h"

void PlatformPause(uint32_t milliseconds) {
    Sleep(milliseconds);
}
