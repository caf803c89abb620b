// SPDX-License-Identifier: Apache-2.0
// A named pipe server whose behaviour each test scripts: the device end of a usb: port opened on
// \\.\pipe\NAME, with the same overlapped reads and writes as a USB printer's handle, for the
// faults a printer cannot be told to make (a reply in pieces, silence, a device that goes away,
// one that takes no more bytes).
#ifndef PRNINFO_TEST_PIPE_PEER_WIN32_H
#define PRNINFO_TEST_PIPE_PEER_WIN32_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The connected server end. Every call is bounded by its timeout.
class PipeEnd {
public:
    explicit PipeEnd(HANDLE pipe);
    ~PipeEnd();
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;

    // Until count bytes came, the client went away or timeoutMs passed.
    std::vector<uint8_t> Read(size_t count, int timeoutMs = 2000);
    // False once the client is gone or the bytes did not all go within timeoutMs.
    bool Write(const std::vector<uint8_t>& bytes, int timeoutMs = 2000);
    bool ClientGone() const { return m_gone; }

private:
    // One operation, cancelled at its time: what it moved.
    DWORD Run(bool write, uint8_t* buffer, DWORD length, int timeoutMs);

    HANDLE m_pipe;
    HANDLE m_event;
    bool m_gone = false;
};

class PipePeer {
public:
    // session runs on the peer's thread once the client has connected; the pipe is closed after
    // it returns. bufferSize: the pipe's buffer each way.
    explicit PipePeer(std::function<void(PipeEnd&)> session, DWORD bufferSize = 4096);
    ~PipePeer();
    PipePeer(const PipePeer&) = delete;
    PipePeer& operator=(const PipePeer&) = delete;

    std::string Path() const { return m_path; }
    std::string Uri(const std::string& options = "") const;
    bool Connected() const { return m_connected; }

private:
    std::string m_path;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_connected{false};
    std::thread m_thread;
};

#endif
