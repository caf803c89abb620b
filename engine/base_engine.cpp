// SPDX-License-Identifier: Apache-2.0
#include "base_engine.h"

// Keeps an engine's progress callback and response buffer from construction to destruction. The
// lock is initialised here because registering and unregistering a callback both enter it.
CBaseEngine::CBaseEngine() {
    InitializeLock(&m_csCallback);
}

CBaseEngine::~CBaseEngine() {
    DeleteLock(&m_csCallback);
    ReleaseResponse();
}

int32_t CBaseEngine::RegisterCallback(ProgressCallback callback, void* value) {
    if (callback == nullptr || value == nullptr) return RC_ERR_PARAMETER;
    EnterLock(&m_csCallback);
    m_pfnProgress = callback;
    LeaveLock(&m_csCallback);
    m_pProgressParam = value;
    return RC_SUCCESS;
}

int32_t CBaseEngine::UnregisterCallback() {
    EnterLock(&m_csCallback);
    m_pfnProgress = nullptr;
    LeaveLock(&m_csCallback);
    return RC_SUCCESS;
}

void CBaseEngine::ReportProgress(int32_t percent) const {
    ProgressCallback callback = m_pfnProgress;
    if (callback != nullptr) callback(percent, m_pProgressParam);
}

void CBaseEngine::ReleaseResponse() {
    // m_pResponse may point at m_abResponseStore, which must not reach delete[]; any other buffer
    // is owned here. Clearing the pointer afterwards lets a second call do no harm.
    if (m_pResponse != m_abResponseStore) delete[] m_pResponse;
    m_pResponse = nullptr;
    m_nResponseLen = 0;
}
