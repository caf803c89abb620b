#include "scripted_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
thread_local ScriptedPort* t_namePort = nullptr;
}

ScriptedPort::ScriptedPort(EventLog& log) : m_log(log) {}

ScriptedPort::~ScriptedPort() {
    if (t_namePort == this) t_namePort = nullptr;
}

ScriptedPort& ScriptedPort::Reply(std::vector<uint8_t> bytes, uint32_t status) {
    m_reads.push_back({status, std::move(bytes)});
    return *this;
}

ScriptedPort& ScriptedPort::EmptyReads(uint32_t status, size_t n) {
    for (size_t i = 0; i < n; ++i) m_reads.push_back({status, {}});
    return *this;
}

void ScriptedPort::WhenReadsRunOut(uint32_t status, std::vector<uint8_t> bytes) {
    m_readDefault = {status, std::move(bytes)};
}

ScriptedPort& ScriptedPort::WriteResult(uint32_t status, uint32_t accepted) {
    m_writes.push_back({status, accepted});
    return *this;
}

void ScriptedPort::WhenWritesRunOut(uint32_t status, uint32_t accepted) {
    m_writeDefault = {status, accepted};
}

ScriptedPort& ScriptedPort::CheckStatusResult(uint32_t status) {
    m_checks.push_back(status);
    return *this;
}

void ScriptedPort::SetName(std::vector<uint16_t> chars, uint32_t status) {
    m_name = std::move(chars);
    m_nameStatus = status;
    m_hNameProvider = 1;
    m_pfnGetPrinterName = &ScriptedPort::NameFunction;
    t_namePort = this;
}

void ScriptedPort::SetName(const char* ascii) {
    std::vector<uint16_t> chars(ascii, ascii + std::strlen(ascii));
    chars.push_back(0);
    SetName(std::move(chars));
}

void ScriptedPort::RemoveName() {
    m_hNameProvider = 0;
    m_pfnGetPrinterName = nullptr;
}

std::vector<std::vector<uint8_t>> ScriptedPort::Commands() const {
    return m_commands;
}

uint32_t ScriptedPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
    ++reads;
    if (capacity != PORT_READ_CHUNK || count == nullptr || *count != 0 ||
        timeout != PORT_TIMEOUT_INFINITE) {
        char line[96];
        std::snprintf(line, sizeof line, "Read! capacity=%u count=%u timeout=%X", capacity,
                      count ? *count : 0xFFFFFFFFu, timeout);
        m_log.Add(line);
    } else {
        m_log.Add("Read");
    }
    ReadStep step = m_readDefault;
    if (!m_reads.empty()) {
        step = std::move(m_reads.front());
        m_reads.pop_front();
    }
    const size_t n = std::min<size_t>(step.bytes.size(), capacity);
    if (n != 0) std::memcpy(buffer, step.bytes.data(), n);
    if (count != nullptr) *count = static_cast<uint32_t>(n);
    return step.status;
}

uint32_t ScriptedPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                             uint32_t timeout) {
    ++writes;
    std::string line = "Write " + Hex(bytes, length);
    if (count == nullptr || *count != 0 || timeout != PORT_TIMEOUT_INFINITE)
        line = "Write! " + line;
    m_log.Add(line);
    WriteStep step = m_writeDefault;
    if (!m_writes.empty()) {
        step = m_writes.front();
        m_writes.pop_front();
    }
    const uint32_t accepted = std::min(step.accepted, length);
    if (count != nullptr) *count = accepted;
    m_pending.insert(m_pending.end(), bytes, bytes + accepted);
    if (accepted == length) {
        m_commands.push_back(m_pending);
        m_pending.clear();
    }
    return step.status;
}

uint32_t ScriptedPort::CheckStatus() {
    m_log.Add("CheckStatus");
    m_pending.clear();
    if (m_checks.empty()) return PORT_OK;
    const uint32_t status = m_checks.front();
    m_checks.pop_front();
    return status;
}

uint32_t ScriptedPort::BeginExchange() {
    m_log.Add("Begin");
    return PORT_OK;
}

uint32_t ScriptedPort::EndExchange() {
    m_log.Add("End");
    return PORT_OK;
}

uint32_t ScriptedPort::PurgeInput() {
    m_log.Add("Purge");
    return PORT_OK;
}

uint32_t PRNINFO_CALL ScriptedPort::NameFunction(uint16_t* buffer) {
    ScriptedPort* port = t_namePort;
    if (port == nullptr) return PORT_ERR_DEVICE;
    port->m_log.Add("Name");
    const size_t n = std::min<size_t>(port->m_name.size(), PORT_PRINTER_NAME_CHARS);
    for (size_t i = 0; i < n; ++i) buffer[i] = port->m_name[i];
    return port->m_nameStatus;
}

void PRNINFO_CALL RecordProgress(int32_t percent, void* log) {
    static_cast<EventLog*>(log)->Add("Progress " + std::to_string(percent));
}
