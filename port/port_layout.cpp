// SPDX-License-Identifier: Apache-2.0
// The port's layout is shared with hosts built by other compilers: vtable pointer first, then the
// data members in the contract's order.
#include <cstddef>

#include "prninfo_port.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "32- or 64-bit targets only");
static_assert(offsetof(CDevicePort, m_hNameProvider) == sizeof(void*), "name provider after vptr");
static_assert(offsetof(CDevicePort, m_abHostData) == 2 * sizeof(void*), "host bytes");
static_assert(offsetof(CDevicePort, m_pfnGetPrinterName) == (sizeof(void*) == 4 ? 108 : 120),
              "name function after the host bytes");
static_assert(sizeof(CDevicePort) == (sizeof(void*) == 4 ? 112 : 128), "port size");

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
