// SPDX-License-Identifier: Apache-2.0
#include "lock.h"

// A default mutex needs no resources on the platforms we build for, so initialisation cannot
// fail in a way the caller could act on.
void InitializeLock(PlatformLock* lock) {
    pthread_mutex_init(lock, nullptr);
}
void EnterLock(PlatformLock* lock) {
    pthread_mutex_lock(lock);
}
void LeaveLock(PlatformLock* lock) {
    pthread_mutex_unlock(lock);
}
void DeleteLock(PlatformLock* lock) {
    pthread_mutex_destroy(lock);
}
