// SPDX-License-Identifier: Apache-2.0
// The two fixed translations into result codes.
#ifndef PRNINFO_STATUS_MAP_H
#define PRNINFO_STATUS_MAP_H

#include <cstdint>

// Internal status of a builder or parser -> result code; RC_ERR_UNKNOWN for any other value.
int32_t MapCommandStatus(int32_t status);
// Port status -> result code; RC_ERR_UNKNOWN for any other value.
int32_t MapPortStatus(uint32_t status);

#endif
