// SPDX-License-Identifier: Apache-2.0
/* The export declared as a host without the header would: no dllimport, so the call goes through
 * the import library's thunk (_GetLineFeedCounter@8 on x86) rather than its import pointer. */
#include <stdint.h>

int32_t __stdcall GetLineFeedCounter(void* handle, uint32_t* value);

int32_t LineFeedsThroughThunk(void* handle, uint32_t* value) {
    return GetLineFeedCounter(handle, value);
}
