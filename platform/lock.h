// SPDX-License-Identifier: Apache-2.0
// The lock that guards a handle's callback registration: a kernel critical section on Windows,
// a mutex elsewhere. Plain data with explicit init and delete, so an engine can embed one
// without a constructor that might fail.
#ifndef PRNINFO_LOCK_H
#define PRNINFO_LOCK_H

#if defined(_WIN32)
#include <windows.h>
typedef CRITICAL_SECTION PlatformLock;
#else
#include <pthread.h>
typedef pthread_mutex_t PlatformLock;
#endif

void InitializeLock(PlatformLock* lock);
void EnterLock(PlatformLock* lock);
void LeaveLock(PlatformLock* lock);
void DeleteLock(PlatformLock* lock);

#endif
