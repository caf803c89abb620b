// SPDX-License-Identifier: Apache-2.0
#include "pipe_peer_win32.h"

#include <algorithm>
#include <atomic>
#include <chrono>

// Serves one named pipe client on a background thread. PipePeer creates the pipe, waits for the
// client and hands the test's session a PipeEnd, whose reads and writes all go through Run, which
// makes an overlapped operation a blocking call with a time limit. The operations share one event,
// so only one may be in flight at a time. A failure other than a cancelled timeout sets m_gone,
// after which Read stops and Write returns false. The peer's thread closes the pipe handle;
// PipeEnd closes only its event.
PipeEnd::PipeEnd(HANDLE pipe)
    : m_pipe(pipe), m_event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

PipeEnd::~PipeEnd() {
    CloseHandle(m_event);
}

DWORD PipeEnd::Run(bool write, uint8_t* buffer, DWORD length, int timeoutMs) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_event;
    ResetEvent(m_event);
    BOOL done = write ? WriteFile(m_pipe, buffer, length, nullptr, &overlapped)
                      : ReadFile(m_pipe, buffer, length, nullptr, &overlapped);
    if (!done && GetLastError() != ERROR_IO_PENDING) {
        m_gone = true;
        return 0;
    }
    // Negative timeouts become 0, since -1 cast to DWORD would mean INFINITE.
    if (WaitForSingleObject(m_event, static_cast<DWORD>(std::max(timeoutMs, 0))) != WAIT_OBJECT_0) {
        CancelIoEx(m_pipe, &overlapped);
    }
    DWORD moved = 0;
    // Waits even after a cancel, because the system may use the buffer and the OVERLAPPED until
    // the operation has ended. An operation that finished just before the cancel still reports its
    // bytes.
    if (!GetOverlappedResult(m_pipe, &overlapped, &moved, TRUE) &&
        GetLastError() != ERROR_OPERATION_ABORTED) {
        m_gone = true;
    }
    return moved;
}

std::vector<uint8_t> PipeEnd::Read(size_t count, int timeoutMs) {
    std::vector<uint8_t> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && !m_gone) {
        // Rounded up, so 0.3 ms left counts as 1 and the loop stops only once the time has really
        // passed.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) break;
        uint8_t buffer[4096];
        // Never asks for more than is still missing: a count of 5000 is read as at most 4096, then
        // the rest, and later bytes stay in the pipe.
        const DWORD want = static_cast<DWORD>(std::min(count - got.size(), sizeof buffer));
        const DWORD moved = Run(false, buffer, want, static_cast<int>(left));
        got.insert(got.end(), buffer, buffer + moved);
    }
    return got;
}

bool PipeEnd::Write(const std::vector<uint8_t>& bytes, int timeoutMs) {
    std::vector<uint8_t> copy = bytes;
    DWORD moved =
        copy.empty() ? 0 : Run(true, copy.data(), static_cast<DWORD>(copy.size()), timeoutMs);
    return !m_gone && moved == copy.size();
}

PipePeer::PipePeer(std::function<void(PipeEnd&)> session, DWORD bufferSize) {
    static std::atomic<int> serial{0};
    m_path = "\\\\.\\pipe\\prninfo-usb-test-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++serial);
    m_pipe = CreateNamedPipeA(
        m_path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, bufferSize, bufferSize, 0, nullptr);
    if (m_pipe == INVALID_HANDLE_VALUE) return;
    m_thread = std::thread([this, session = std::move(session)] {
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        BOOL connected = ConnectNamedPipe(m_pipe, &overlapped);
        // A client that connected before this call makes it fail with ERROR_PIPE_CONNECTED, which
        // counts as success.
        DWORD error = connected ? ERROR_PIPE_CONNECTED : GetLastError();
        if (error == ERROR_IO_PENDING) {
            if (WaitForSingleObject(event, 10000) == WAIT_OBJECT_0) {
                DWORD ignored = 0;
                error = GetOverlappedResult(m_pipe, &overlapped, &ignored, FALSE)
                            ? ERROR_PIPE_CONNECTED
                            : GetLastError();
            } else {
                // After ten seconds without a client the connect is cancelled and waited out. The
                // error stays ERROR_IO_PENDING, so the session is skipped.
                CancelIoEx(m_pipe, &overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(m_pipe, &overlapped, &ignored, TRUE);
            }
        }
        CloseHandle(event);
        if (error == ERROR_PIPE_CONNECTED) {
            m_connected = true;
            PipeEnd end(m_pipe);
            session(end);
        }
        CloseHandle(m_pipe);
    });
}

PipePeer::~PipePeer() {
    // Blocks until the session returns; no thread exists if the pipe could not be created.
    if (m_thread.joinable()) m_thread.join();
}

std::string PipePeer::Uri(const std::string& options) const {
    return "usb:" + m_path + (options.empty() ? "" : "?" + options);
}
