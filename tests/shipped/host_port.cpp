// SPDX-License-Identifier: Apache-2.0
#include "host_port.h"

#include <cstdio>
#include <cstring>

namespace {

// The name function is a plain function without a context argument, so it finds its port here.
HostPort* g_namingPort = nullptr;
// Points into the m_name of the port in g_namingPort, so it is good only while that port lives and
// keeps its name.
const char* g_name = nullptr;

// Upper case without padding: 0 gives "0", and 0xFFFFFFFF gives "FFFFFFFF".
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// Two digits a byte with single spaces between them, so 1D 00 stays distinct from 1D 0.
std::string Bytes(const uint8_t* bytes, uint32_t length) {
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
        if (i > 0) text += ' ';
        text += byte;
    }
    return text;
}

}  // namespace

HostPort::HostPort() = default;

HostPort::~HostPort() {
    // Only the port registered last clears the pointer; destroying an earlier one must not take
    // the name away from its successor.
    if (g_namingPort == this) g_namingPort = nullptr;
}

// Replaces whatever answers are still waiting instead of adding to them.
void HostPort::AnswerWrites(std::vector<WriteAnswer> answers) {
    m_writes = std::move(answers);
}

void HostPort::AnswerReads(std::vector<std::vector<uint8_t>> replies) {
    m_reads = std::move(replies);
}

// Keeps its own copy of the name, so the caller's string may go away. The last port to call this
// is the one that NameFunction serves.
void HostPort::OfferName(const char* name) {
    m_name = name;
    g_namingPort = this;
    g_name = m_name.c_str();
    m_hNameProvider = 1;
    m_pfnGetPrinterName = &HostPort::NameFunction;
}

uint32_t PRNINFO_CALL HostPort::NameFunction(uint16_t* buffer) {
    bool zeroed = true;
    // Looks at the whole buffer before writing, so the caller must provide PORT_PRINTER_NAME_CHARS
    // elements.
    for (int i = 0; i < PORT_PRINTER_NAME_CHARS; ++i) zeroed = zeroed && buffer[i] == 0;
    if (g_namingPort == nullptr) return PORT_ERR_DEVICE;
    g_namingPort->calls.push_back(zeroed ? "Name zeroed" : "Name dirty");
    // Copies at most PORT_PRINTER_NAME_CHARS - 1 characters and writes no terminator: the text
    // ends where the caller's zeros begin.
    for (size_t i = 0; g_name[i] != '\0' && i + 1 < PORT_PRINTER_NAME_CHARS; ++i) {
        // The cast keeps a byte of 80 or above from being sign-extended where char is signed: E9
        // becomes 00E9, not FFE9.
        buffer[i] = static_cast<uint8_t>(g_name[i]);
    }
    return PORT_OK;
}

uint32_t HostPort::ReservedSlot0() {
    calls.push_back("Reserved0");
    return PORT_OK;
}

uint32_t HostPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
    // Noted before the count is cleared, so the line shows the value the caller passed in.
    calls.push_back("Read capacity=" + std::to_string(capacity) +
                    " count=" + std::to_string(*count) + " timeout=" + Hex(timeout));
    *count = 0;
    if (m_reads.empty()) return PORT_OK;
    const std::vector<uint8_t> reply = m_reads.front();
    m_reads.erase(m_reads.begin());
    // The reply is already off the queue here, so one that does not fit is lost and the count
    // stays 0.
    if (reply.size() > capacity) return PORT_ERR_DEVICE;
    std::memcpy(buffer, reply.data(), reply.size());
    *count = static_cast<uint32_t>(reply.size());
    return PORT_OK;
}

uint32_t HostPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count, uint32_t timeout) {
    calls.push_back("Write " + Bytes(bytes, length) + " length=" + std::to_string(length) +
                    " count=" + std::to_string(*count) + " timeout=" + Hex(timeout));
    // Used when no answer is scripted: success with every byte accepted.
    WriteAnswer answer{PORT_OK, length};
    if (!m_writes.empty()) {
        // Answers are used up in order, one for each write. The accepted count is capped at the
        // length, so a script cannot claim more bytes than were sent.
        answer = m_writes.front();
        m_writes.erase(m_writes.begin());
    }
    *count = answer.accepted < length ? answer.accepted : length;
    return answer.status;
}

uint32_t HostPort::CheckStatus() {
    calls.push_back("CheckStatus");
    return PORT_OK;
}

uint32_t HostPort::BeginExchange() {
    calls.push_back("Begin");
    return PORT_OK;
}

uint32_t HostPort::EndExchange() {
    calls.push_back("End");
    return PORT_OK;
}

uint32_t HostPort::ReservedSlot6() {
    calls.push_back("Reserved6");
    return PORT_OK;
}

uint32_t HostPort::PurgeInput() {
    calls.push_back("Purge");
    return PORT_OK;
}
