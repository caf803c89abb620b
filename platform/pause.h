// SPDX-License-Identifier: Apache-2.0
// Blocks the calling thread for at least the given number of milliseconds. The unit tests link a
// recording definition instead of the real one.
#ifndef PRNINFO_PAUSE_H
#define PRNINFO_PAUSE_H

#include <cstdint>

void PlatformPause(uint32_t milliseconds);

#endif
