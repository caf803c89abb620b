// SPDX-License-Identifier: Apache-2.0
#include "lock.h"

// Maps the lock calls onto a Windows critical section, which the thread already holding it can
// enter again without blocking.
void InitializeLock(PlatformLock* lock) {
    InitializeCriticalSection(lock);
}
void EnterLock(PlatformLock* lock) {
    EnterCriticalSection(lock);
}
void LeaveLock(PlatformLock* lock) {
    LeaveCriticalSection(lock);
}
void DeleteLock(PlatformLock* lock) {
    DeleteCriticalSection(lock);
}
