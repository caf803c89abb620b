// SPDX-License-Identifier: Apache-2.0
// The two homes of the library's I/O loops: one command out, one reply in.
#include <cstring>
#include <new>

#include "base_engine.h"
#include "platform/pause.h"
#include "status_map.h"

namespace {

constexpr uint32_t kWriteRetryPauseMs = 500;
constexpr int kMaxRetriesInARow = 5;
constexpr uint32_t kReadPollPauseMs = 100;

bool IsWriteRetryStatus(uint32_t status) {
    return status == PORT_ERR_WRITE_RETRY || status == PORT_ERR_WRITE_BUSY;
}

bool IsReadWaitStatus(uint32_t status) {
    return status == PORT_OK || status == PORT_ERR_NO_DATA || status == PORT_ERR_READ_PENDING;
}

}  // namespace

int32_t CBaseEngine::SendCommand(const uint8_t* bytes, uint32_t length, uint32_t* written) {
    if (bytes == nullptr || length == 0 || written == nullptr || m_pPort == nullptr) {
        return RC_ERR_PARAMETER;
    }
    *written = 0;
    uint32_t status = m_pPort->CheckStatus();
    if (status != PORT_OK) return MapPortStatus(status);

    uint32_t sent = 0;  // confirmed before the current write
    uint32_t last = 0;  // accepted by the latest write
    int retries = 0;
    bool pauseFirst = false;
    status = PORT_OK;
    while (sent + last < length) {
        if (pauseFirst) PlatformPause(kWriteRetryPauseMs);
        sent += last;
        last = 0;
        status = m_pPort->Write(bytes + sent, length - sent, &last, PORT_TIMEOUT_INFINITE);
        // A port that claims more than it was offered must not move us past the command.
        if (last > length - sent) last = length - sent;
        if (status == PORT_OK) {
            if (last == length - sent) {
                *written = length;
                return RC_SUCCESS;
            }
            // A write that succeeds but takes nothing would otherwise loop for ever: it is
            // treated like a retry status.
            pauseFirst = (last == 0);
            retries = pauseFirst ? retries + 1 : 0;
            if (retries > kMaxRetriesInARow) return RC_ERR_PORT_IO;
            continue;
        }
        if (!IsWriteRetryStatus(status)) break;
        pauseFirst = true;
        if (++retries > kMaxRetriesInARow) break;
    }
    if (status == PORT_ERR_WRITE_RETRY && sent + last >= length) {
        *written = sent + last;
        return RC_SUCCESS;
    }
    return MapPortStatus(status);
}

int32_t CBaseEngine::ReceiveResponse(int32_t attemptLimit, uint32_t expectedLength) {
    ReleaseResponse();
    if (m_pPort == nullptr) return RC_ERR_PARAMETER;
    // Zero-filled once: a port sees zeros at first, then what the read before it left.
    uint8_t chunk[PORT_READ_CHUNK] = {};

    int64_t attempts = 0;
    for (;;) {
        uint32_t count = 0;
        const uint32_t status =
            m_pPort->Read(chunk, PORT_READ_CHUNK, &count, PORT_TIMEOUT_INFINITE);
        if (!IsReadWaitStatus(status)) return MapPortStatus(status);
        ++attempts;
        if (count > PORT_READ_CHUNK) count = PORT_READ_CHUNK;
        if (count > 0) {
            if (!AppendToResponse(chunk, count)) {
                ReleaseResponse();
                return RC_ERR_MEMORY;
            }
            if (status == PORT_OK && (expectedLength == 0 || m_nResponseLen >= expectedLength)) {
                break;
            }
        } else if (status == PORT_OK) {
            break;
        }
        if (attempts > attemptLimit) break;
        PlatformPause(kReadPollPauseMs);
        if (status == PORT_ERR_NO_DATA && m_nResponseLen != 0) break;
    }
    return m_nResponseLen > 0 ? RC_SUCCESS : RC_ERR_NO_RESPONSE;
}

bool CBaseEngine::AppendToResponse(const uint8_t* bytes, uint32_t count) {
    const uint32_t length = m_nResponseLen + count;
    if (length <= kResponseStoreSize) {
        // Only a reply that was empty or is still in the store gets here.
        m_pResponse = m_abResponseStore;
        std::memcpy(m_pResponse + m_nResponseLen, bytes, count);
        m_nResponseLen = length;
        return true;
    }
    uint8_t* grown = new (std::nothrow) uint8_t[length];
    if (grown == nullptr) return false;
    if (m_nResponseLen != 0) std::memcpy(grown, m_pResponse, m_nResponseLen);
    std::memcpy(grown + m_nResponseLen, bytes, count);
    if (m_pResponse != m_abResponseStore) delete[] m_pResponse;
    m_pResponse = grown;
    m_nResponseLen = length;
    return true;
}
