// SPDX-License-Identifier: Apache-2.0
#ifndef CONSUMER_NAME_PORT_H
#define CONSUMER_NAME_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name the consumer's port offers. */
const char* ConsumerPrinterName(void);
/* GetPrinterName through a port of the consumer's own; returns the result code. */
int32_t ReadNameThroughLibrary(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
