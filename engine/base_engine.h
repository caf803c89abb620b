// SPDX-License-Identifier: Apache-2.0
// The part both engines share: the host's port, the progress callback and the reply of the last
// reception, with the two operations that carry every conversation with the printer.
#ifndef PRNINFO_BASE_ENGINE_H
#define PRNINFO_BASE_ENGINE_H

#include <cstdint>

#include "platform/lock.h"
#include "prninfo.h"

class CBaseEngine {
public:
    CBaseEngine();
    virtual ~CBaseEngine();
    CBaseEngine(const CBaseEngine&) = delete;
    CBaseEngine& operator=(const CBaseEngine&) = delete;

    int32_t RegisterCallback(ProgressCallback callback, void* value);
    int32_t UnregisterCallback();

    // Writes one command, retrying after the port's two retry statuses. *written holds the
    // bytes sent on success and 0 after any failure past the argument tests.
    int32_t SendCommand(const uint8_t* bytes, uint32_t length, uint32_t* written);
    // Replaces the held reply with what the port delivers by polling. Success means at least
    // one byte is held; expectedLength 0 means the first read that brings bytes is enough.
    int32_t ReceiveResponse(int32_t attemptLimit, uint32_t expectedLength);

    CDevicePort* m_pPort = nullptr;
    PlatformLock m_csCallback;
    ProgressCallback m_pfnProgress = nullptr;
    void* m_pProgressParam = nullptr;
    // The reply: in m_abResponseStore while it fits there, on the heap beyond; null when empty.
    uint8_t* m_pResponse = nullptr;
    uint32_t m_nResponseLen = 0;

protected:
    // The one way a query reports progress: synchronous, without the lock, ignored when no
    // callback is registered.
    void ReportProgress(int32_t percent) const;

private:
    // One read's worth: the replies of every query but a long text fit without an allocation.
    static constexpr uint32_t kResponseStoreSize = PORT_READ_CHUNK;

    void ReleaseResponse();
    bool AppendToResponse(const uint8_t* bytes, uint32_t count);

    uint8_t m_abResponseStore[kResponseStoreSize];
};

#endif
