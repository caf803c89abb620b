// SPDX-License-Identifier: Apache-2.0
#include "usb_link_win32.h"

#include <usbprint.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "system_error.h"

namespace prninfo::transport {

// The operation's own buffer: a driver may write into it until the operation has ended, which
// can be after the caller's buffer is gone.
struct UsbLink::Operation {
    OVERLAPPED overlapped{};
    uint8_t data[kChunk]{};
};

namespace {

// What the driver may take to end an operation once it is cancelled.
constexpr DWORD kCancelWaitMs = 1000;
// A purge reads what the device holds, each read given this long to bring something.
constexpr auto kDiscardWait = std::chrono::milliseconds(2);
constexpr int kDiscardReads = 64;
constexpr auto kStateWait = std::chrono::milliseconds(500);

DWORD MillisecondsLeft(Clock::time_point until) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, MAXDWORD - 1));
}

}  // namespace

UsbLink::UsbLink(HANDLE handle)
    : m_handle(handle),
      m_event(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_operation(new (std::nothrow) Operation) {}

UsbLink::~UsbLink() {
    ::CloseHandle(m_handle);
    if (m_event != nullptr) ::CloseHandle(m_event);
}

bool UsbLink::Ready() const {
    return m_event != nullptr && m_operation != nullptr;
}

DWORD UsbLink::Run(Kind kind, DWORD code, DWORD length, DWORD* done, Clock::time_point until) {
    *done = 0;
    Operation& operation = *m_operation;
    operation.overlapped = OVERLAPPED{};
    operation.overlapped.hEvent = m_event;
    ::ResetEvent(m_event);
    BOOL finished = FALSE;
    switch (kind) {
        case Kind::kRead:
            finished = ::ReadFile(m_handle, operation.data, length, nullptr, &operation.overlapped);
            break;
        case Kind::kWrite:
            finished =
                ::WriteFile(m_handle, operation.data, length, nullptr, &operation.overlapped);
            break;
        case Kind::kRequest:
            finished = ::DeviceIoControl(m_handle, code, nullptr, 0, operation.data, length,
                                         nullptr, &operation.overlapped);
            break;
    }
    if (!finished) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) return error;
        if (::WaitForSingleObject(m_event, MillisecondsLeft(until)) != WAIT_OBJECT_0) {
            ::CancelIoEx(m_handle, &operation.overlapped);
            if (::WaitForSingleObject(m_event, kCancelWaitMs) != WAIT_OBJECT_0) {
                // The driver keeps the operation and may still write into its buffer.
                m_operation.release();
                return ERROR_DEVICE_NOT_CONNECTED;
            }
        }
    }
    if (::GetOverlappedResult(m_handle, &operation.overlapped, done, FALSE)) return 0;
    const DWORD error = ::GetLastError();
    return error == ERROR_OPERATION_ABORTED ? 0 : error;  // ours, when time ran out
}

// A driver that ends a read at once when the device has nothing is polled every millisecond
// (the system timer may make that 15 ms), as the COM link does; one that waits is cancelled.
LinkEvent UsbLink::Receive(uint8_t* buffer, size_t capacity, size_t* received,
                           Clock::time_point until) {
    *received = 0;
    const DWORD length = static_cast<DWORD>(std::min<size_t>(capacity, kChunk));
    for (;;) {
        if (Stuck()) return LinkEvent::kDeviceGone;
        DWORD got = 0;
        const DWORD error = Run(Kind::kRead, 0, length, &got, until);
        if (error != 0) return EventOfSystemError(static_cast<int>(error));
        if (got > 0) {
            std::memcpy(buffer, m_operation->data, std::min<DWORD>(got, length));
            *received = std::min<DWORD>(got, length);
            return LinkEvent::kOk;
        }
        if (Clock::now() >= until) return LinkEvent::kOk;
        ::Sleep(1);
    }
}

LinkEvent UsbLink::Send(const uint8_t* bytes, size_t length, size_t* sent,
                        Clock::time_point until) {
    *sent = 0;
    while (*sent < length) {
        if (Stuck()) return LinkEvent::kDeviceGone;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length - *sent, kChunk));
        std::memcpy(m_operation->data, bytes + *sent, chunk);
        DWORD put = 0;
        const DWORD error = Run(Kind::kWrite, 0, chunk, &put, until);
        *sent += std::min(put, chunk);
        if (error != 0) return EventOfSystemError(static_cast<int>(error));
        if (*sent < length && Clock::now() >= until) {
            return *sent > 0 ? LinkEvent::kWritePartial : LinkEvent::kWriteStalled;
        }
        if (put == 0) ::Sleep(1);
    }
    return LinkEvent::kOk;
}

// The printer class keeps no input of its own: what waits is in the device, read and dropped.
LinkEvent UsbLink::Discard() {
    uint8_t sink[kChunk];
    for (int i = 0; i < kDiscardReads; ++i) {
        size_t got = 0;
        const LinkEvent event = Receive(sink, sizeof sink, &got, Clock::now() + kDiscardWait);
        if (event != LinkEvent::kOk || got == 0) return event;
    }
    return LinkEvent::kOk;
}

// The port status request fails once the device is gone; a handle that is no printer-class
// device (it refuses the request) is taken as working.
LinkEvent UsbLink::State() {
    uint8_t status = 0;
    DWORD got = 0;
    const DWORD error =
        Request(IOCTL_USBPRINT_GET_LPT_STATUS, &status, 1, &got, Clock::now() + kStateWait);
    if (Stuck()) return LinkEvent::kDeviceGone;
    const LinkEvent event = EventOfSystemError(static_cast<int>(error));
    return IsLinkLost(event) ? event : LinkEvent::kOk;
}

DWORD UsbLink::Request(DWORD code, uint8_t* out, DWORD size, DWORD* got, Clock::time_point until) {
    *got = 0;
    if (Stuck()) return ERROR_DEVICE_NOT_CONNECTED;
    const DWORD length = std::min(size, kChunk);
    DWORD done = 0;
    const DWORD error = Run(Kind::kRequest, code, length, &done, until);
    if (error != 0) return error;
    *got = std::min(done, length);
    std::memcpy(out, m_operation->data, *got);
    return 0;
}

}  // namespace prninfo::transport
