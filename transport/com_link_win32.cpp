// SPDX-License-Identifier: Apache-2.0
#include "com_link_win32.h"

#include <algorithm>
#include <cstring>

#include "system_error.h"

namespace prninfo::transport {
namespace {

// Rounds up, so 0.4 ms left counts as 1 and not as no time at all. A passed deadline gives 0, and
// the cap keeps the cast from wrapping.
DWORD MillisecondsLeft(Clock::time_point until) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, MAXDWORD - 1));
}

// At most 1 MiB goes into one call, since a size_t may not fit a DWORD.
DWORD Chunk(size_t size) {
    return static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
}

}  // namespace

ComLink::ComLink(HANDLE handle) : m_handle(handle) {}

// The link owns the handle it was given, so nobody else may close it.
ComLink::~ComLink() {
    ::CloseHandle(m_handle);
}

bool ComLink::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    // Repeated reads with unchanged timeouts skip the system call. The copy is updated only after
    // success, so a failed change is tried again.
    if (m_timeoutsSet && std::memcmp(&timeouts, &m_timeouts, sizeof timeouts) == 0) return true;
    COMMTIMEOUTS copy = timeouts;
    if (!::SetCommTimeouts(m_handle, &copy)) return false;
    m_timeouts = timeouts;
    m_timeoutsSet = true;
    return true;
}

// Reads return at once with what is there (MAXDWORD interval, no totals), and the wait for the
// first byte polls: the driver's own "return on the first byte" timeouts are not kept by every
// implementation (Wine waits out the whole constant), which would cost each reply the full wait.
LinkEvent ComLink::Receive(uint8_t* buffer, size_t capacity, size_t* received,
                           Clock::time_point until) {
    *received = 0;
    // Starting from the last set values keeps the write timeouts that Send chose.
    COMMTIMEOUTS timeouts = m_timeouts;
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    if (!SetTimeouts(timeouts)) return EventOfSystemError(static_cast<int>(GetLastError()));
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(m_handle, buffer, Chunk(capacity), &got, nullptr)) {
            return EventOfSystemError(static_cast<int>(GetLastError()));
        }
        // The deadline is checked after reading, so even a past one collects bytes already there.
        // Running out of time is kOk with zero received.
        if (got > 0 || Clock::now() >= until) {
            *received = got;
            return LinkEvent::kOk;
        }
        ::Sleep(1);
    }
}

LinkEvent ComLink::Send(const uint8_t* bytes, size_t length, size_t* sent,
                        Clock::time_point until) {
    *sent = 0;
    COMMTIMEOUTS timeouts = m_timeouts;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    // Never 0: with a zero multiplier that would mean no write timeout, and WriteFile could block
    // without end.
    timeouts.WriteTotalTimeoutConstant = std::max<DWORD>(MillisecondsLeft(until), 1);
    if (!SetTimeouts(timeouts)) return EventOfSystemError(static_cast<int>(GetLastError()));
    DWORD put = 0;
    BOOL written = ::WriteFile(m_handle, bytes, Chunk(length), &put, nullptr);
    *sent = put;
    if (!written) return EventOfSystemError(static_cast<int>(GetLastError()));
    if (put >= length) return LinkEvent::kOk;
    // A timed-out write still succeeds, so the count decides: 3 of 8 bytes is partial, 0 of 8
    // stalled.
    return put > 0 ? LinkEvent::kWritePartial : LinkEvent::kWriteStalled;
}

LinkEvent ComLink::Discard() {
    // Only the receive side is purged; output still queued is left to go out.
    if (!::PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_RXABORT)) {
        return EventOfSystemError(static_cast<int>(GetLastError()));
    }
    return LinkEvent::kOk;
}

LinkEvent ComLink::State() {
    DWORD errors = 0;
    COMSTAT status{};
    // Only failure of the call matters here; the error flags and queue counts it fills in are not
    // passed on.
    if (!::ClearCommError(m_handle, &errors, &status)) {
        return EventOfSystemError(static_cast<int>(GetLastError()));
    }
    return LinkEvent::kOk;
}

}  // namespace prninfo::transport
