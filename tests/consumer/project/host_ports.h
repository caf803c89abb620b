// SPDX-License-Identifier: Apache-2.0
#ifndef CONSUMER_HOST_PORTS_H
#define CONSUMER_HOST_PORTS_H

#include <stdint.h>

/* GetPrinterName over a callback port of the host library that offers name. */
int32_t NameThroughCallbackPort(const char* name, char* buffer, int32_t size);
/* GetPrinterName over a port the host library opens from uri. */
int32_t NameThroughUriPort(const char* uri, char* buffer, int32_t size);
const char* HostLibraryVersion(void);

#endif
