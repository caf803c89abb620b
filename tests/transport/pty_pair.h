// SPDX-License-Identifier: Apache-2.0
// A pseudo-terminal standing in for a serial device: the port opens the terminal side, the test
// plays the device on the other.
#ifndef PRNINFO_TEST_PTY_PAIR_H
#define PRNINFO_TEST_PTY_PAIR_H

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class PtyPair {
public:
    PtyPair() {
        char name[128] = {};
        if (openpty(&m_device, &m_terminal, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        m_path = name;
    }
    ~PtyPair() {
        CloseDevice();
        close(m_terminal);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& Path() const { return m_path; }
    // Raw, like a device that is no terminal. minimum 0: a read with nothing there returns 0 bytes
    // instead of EAGAIN.
    void MakeRaw(cc_t minimum = 1) {
        termios raw{};
        tcgetattr(m_terminal, &raw);
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = minimum;
        raw.c_cc[VTIME] = 0;
        tcsetattr(m_terminal, TCSANOW, &raw);
    }
    int Terminal() const { return m_terminal; }  // held open to read the settings back
    void CloseDevice() {
        if (m_device >= 0) close(m_device);
        m_device = -1;
    }

    std::vector<uint8_t> Receive(size_t count, int timeoutMs = 2000) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd entry{m_device, POLLIN, 0};
            if (poll(&entry, 1, timeoutMs) != 1) break;
            uint8_t chunk[256];
            ssize_t got = read(m_device, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }
    void Send(const std::vector<uint8_t>& bytes) {
        if (write(m_device, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("pty write");
        }
    }

private:
    int m_device = -1;
    int m_terminal = -1;
    std::string m_path;
};

#endif
