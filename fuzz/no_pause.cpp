// SPDX-License-Identifier: Apache-2.0
// The fuzzers' pause: returns at once, so an input that makes the library retry or poll costs no
// wall time.
#include "platform/pause.h"

void PlatformPause(uint32_t) {}
