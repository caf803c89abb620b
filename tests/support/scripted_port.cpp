// SPDX-License-Identifier: Apache-2.0
#include "scripted_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// The name function receives only a buffer, so it finds its port here. The last SetName on a
// thread wins, and the name must be asked for on that same thread.
thread_local ScriptedPort* t_namePort = nullptr;
}

ScriptedPort::ScriptedPort(EventLog& log) : m_log(log) {}

ScriptedPort::~ScriptedPort() {
    // Another port may have taken the slot since; its name must survive this one's end.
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
    // strlen leaves the terminator out of the range above, so it is added here.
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

ScriptedPort& ScriptedPort::ReplyTo(std::vector<uint8_t> command, std::vector<uint8_t> reply) {
    m_answers.push_back({std::move(command), {PORT_OK, std::move(reply)}});
    return *this;
}

void ScriptedPort::SendAnswerTo(const std::vector<uint8_t>& command) {
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
        // The match is on the whole command, and the earliest entry goes first: two replies queued
        // for one command answer its first and second sending. A command with no entry sends
        // nothing.
        if (it->command == command) {
            m_answersSent.push_back(std::move(it->reply));
            m_answers.erase(it);
            return;
        }
    }
}

void ScriptedPort::FaultCall(size_t k, Fault fault) {
    m_faultAt = k;
    m_fault = fault;
}

void ScriptedPort::Reset() {
    m_reads.clear();
    m_readDefault = {PORT_OK, {}};
    m_writes.clear();
    m_writeDefault = {PORT_OK, kAll};
    m_checks.clear();
    m_answers.clear();
    m_answersSent.clear();
    RemoveName();
    m_name.clear();
    m_nameStatus = PORT_OK;
    m_pending.clear();
    m_commands.clear();
    reads = 0;
    writes = 0;
    countedCalls = 0;
    // m_fault may keep its old values: CountCall increments before it compares, so the count is at
    // least 1 and never equals 0.
    m_faultAt = 0;
}

void ScriptedPort::Notify() {
    if (onCall) onCall();
}

bool ScriptedPort::CountCall() {
    return ++countedCalls == m_faultAt;
}

uint32_t ScriptedPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
    Notify();
    ++reads;
    // A call that breaks the contract is marked in the log but still served, so the run goes on.
    if (capacity != PORT_READ_CHUNK || count == nullptr || *count != 0 ||
        timeout != PORT_TIMEOUT_INFINITE) {
        char line[96];
        std::snprintf(line, sizeof line, "Read! capacity=%u count=%u timeout=%X", capacity,
                      count ? *count : 0xFFFFFFFFu, timeout);
        m_log.Add(line);
    } else {
        m_log.Add("Read");
    }
    // Counted before a reply is picked, because the fault decides whether that reply leaves its
    // queue.
    const bool faulted = CountCall();
    // What the printer has sent in answer comes before anything queued with Reply.
    std::deque<ReadStep>& source = m_answersSent.empty() ? m_reads : m_answersSent;
    ReadStep step = m_readDefault;
    if (!source.empty()) {
        step = source.front();
        if (!(faulted && m_fault.keepsReply)) source.pop_front();
    }
    if (faulted) {
        step.status = m_fault.status;
        // Needs its own branch: as a plain number kAllButOne exceeds the size of a reply and would
        // cut nothing. Of a 5-byte reply, count 2 brings 2 bytes, kAllButOne 4 and kAll 5.
        if (m_fault.count == kAllButOne) {
            if (!step.bytes.empty()) step.bytes.pop_back();
        } else if (m_fault.count < step.bytes.size()) {
            step.bytes.resize(m_fault.count);
        }
    }
    // The step has normally left its queue by now, so bytes beyond the capacity are dropped, not
    // kept for the next read.
    const size_t n = std::min<size_t>(step.bytes.size(), capacity);
    if (n != 0) std::memcpy(buffer, step.bytes.data(), n);
    if (count != nullptr) *count = static_cast<uint32_t>(n);
    return step.status;
}

uint32_t ScriptedPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                             uint32_t timeout) {
    Notify();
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
    // The queued result is already used up here, so a faulted write also consumes its script.
    if (CountCall()) step = {m_fault.status, m_fault.count};
    // This also turns kAll into the length offered.
    const uint32_t accepted = std::min(step.accepted, length);
    if (count != nullptr) *count = accepted;
    // Gathers a command over partial writes. If 4 of 10 bytes are accepted, the next write offers
    // the other 6; once those are all taken, the 10 bytes together are matched against the answers
    // and recorded. The status plays no part: a write that fails but accepts everything still
    // completes its command.
    m_pending.insert(m_pending.end(), bytes, bytes + accepted);
    if (accepted == length) {
        SendAnswerTo(m_pending);
        m_commands.push_back(m_pending);
        m_pending.clear();
    }
    return step.status;
}

uint32_t ScriptedPort::CheckStatus() {
    Notify();
    m_log.Add("CheckStatus");
    // Forgets a command left half written, so its bytes don't end up in front of the next one.
    m_pending.clear();
    uint32_t status = PORT_OK;
    if (!m_checks.empty()) {
        status = m_checks.front();
        m_checks.pop_front();
    }
    // The queued status was removed above, so it is spent even when the fault replaces it.
    return CountCall() ? m_fault.status : status;
}

uint32_t ScriptedPort::BeginExchange() {
    Notify();
    m_log.Add("Begin");
    return PORT_OK;
}

uint32_t ScriptedPort::EndExchange() {
    Notify();
    m_log.Add("End");
    return PORT_OK;
}

uint32_t ScriptedPort::PurgeInput() {
    Notify();
    m_log.Add("Purge");
    // Only answers already sent are dropped; replies queued with Reply and answers still waiting
    // for their command stay.
    m_answersSent.clear();
    return PORT_OK;
}

uint32_t PRNINFO_CALL ScriptedPort::NameFunction(uint16_t* buffer) {
    ScriptedPort* port = t_namePort;
    if (port == nullptr) return PORT_ERR_DEVICE;
    port->Notify();
    port->m_log.Add("Name");
    if (port->CountCall()) return port->m_fault.status;
    // No terminator is added: a name given without one, as long as the buffer, fills it to the
    // end.
    const size_t n = std::min<size_t>(port->m_name.size(), PORT_PRINTER_NAME_CHARS);
    for (size_t i = 0; i < n; ++i) buffer[i] = port->m_name[i];
    return port->m_nameStatus;
}

void PRNINFO_CALL RecordProgress(int32_t percent, void* log) {
    static_cast<EventLog*>(log)->Add("Progress " + std::to_string(percent));
}
