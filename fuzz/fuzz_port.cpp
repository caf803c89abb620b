// SPDX-License-Identifier: Apache-2.0
#include "fuzz_port.h"

#include "fuzz_check.h"

namespace {

// The name function gets no context: it answers for the one port of the current input.
FuzzPort* g_pActivePort = nullptr;

// Statuses worth trying at each call: success most often, the ones the exchange treats on its
// own, a few that end a request, and some no table knows.
constexpr uint32_t kReadStatuses[] = {PORT_OK,
                                      PORT_OK,
                                      PORT_OK,
                                      PORT_OK,
                                      PORT_ERR_NO_DATA,
                                      PORT_ERR_NO_DATA,
                                      PORT_ERR_READ_PENDING,
                                      PORT_ERR_READ_PENDING,
                                      PORT_ERR_OFFLINE,
                                      PORT_ERR_MEMORY,
                                      PORT_ERR_DEVICE,
                                      PORT_ERR_NO_NAME,
                                      0x8000000Eu,
                                      0x00000001u};
constexpr uint32_t kWriteStatuses[] = {PORT_OK,
                                       PORT_OK,
                                       PORT_OK,
                                       PORT_OK,
                                       PORT_ERR_WRITE_RETRY,
                                       PORT_ERR_WRITE_RETRY,
                                       PORT_ERR_WRITE_BUSY,
                                       PORT_ERR_WRITE_BUSY,
                                       PORT_ERR_OFFLINE,
                                       PORT_ERR_IO_5,
                                       PORT_ERR_DEVICE,
                                       PORT_ERR_NO_DATA,
                                       0x7FFFFFFFu};
constexpr uint32_t kCheckStatuses[] = {
    PORT_OK,         PORT_OK,         PORT_OK,          PORT_OK,
    PORT_OK,         PORT_OK,         PORT_ERR_OFFLINE, PORT_ERR_NOT_READY,
    PORT_ERR_DEVICE, PORT_ERR_MEMORY, 0x00001234u};
constexpr uint32_t kNameStatuses[] = {PORT_OK,         PORT_OK,          PORT_OK,
                                      PORT_OK,         PORT_ERR_NO_NAME, PORT_ERR_OFFLINE,
                                      PORT_ERR_DEVICE, 0xFFFFFFFFu};

template <size_t N>
uint32_t Pick(const uint32_t (&statuses)[N], uint8_t choice) {
    return statuses[choice % N];
}

// The longest command the library sends.
constexpr uint32_t kLongestCommand = 6;
// Name modes: bit 0 leaves out the terminator (the whole buffer is filled), bit 1 sets a high
// byte on every character, which the library drops.
constexpr uint8_t kNameUnterminated = 0x01;
constexpr uint8_t kNameHighBytes = 0x02;

}  // namespace

FuzzPort::FuzzPort(ScriptReader& script) : m_script(script) {
    g_pActivePort = this;
    m_pfnGetPrinterName = &FuzzPort::AnswerName;
    m_hNameProvider = 1;
}

FuzzPort::~FuzzPort() {
    g_pActivePort = nullptr;
}

void FuzzPort::OfferName(bool offered) {
    m_hNameProvider = offered ? 1 : 0;
}

uint32_t FuzzPort::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) {
    ++m_nCalls;
    ++m_nReads;
    FUZZ_CHECK(buffer != nullptr && count != nullptr && *count == 0);
    FUZZ_CHECK(capacity == PORT_READ_CHUNK && timeout == PORT_TIMEOUT_INFINITE);
    if (m_script.Empty()) return PORT_OK;
    const uint32_t status = Pick(kReadStatuses, m_script.Byte());
    const uint32_t wanted = m_script.Byte();
    *count = static_cast<uint32_t>(m_script.Take(buffer, wanted < capacity ? wanted : capacity));
    m_vReply.insert(m_vReply.end(), buffer, buffer + *count);
    return status;
}

uint32_t FuzzPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* count, uint32_t timeout) {
    ++m_nCalls;
    ++m_nWrites;
    FUZZ_CHECK(bytes != nullptr && count != nullptr && *count == 0);
    FUZZ_CHECK(length >= 1 && length <= kLongestCommand && timeout == PORT_TIMEOUT_INFINITE);
    // Every byte offered is read, so ASan sees an offer that reaches past the command.
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < length; ++i) sink = sink ^ bytes[i];
    m_vReply.clear();
    if (m_script.Empty()) {
        *count = length;
        return PORT_OK;
    }
    const uint32_t status = Pick(kWriteStatuses, m_script.Byte());
    const uint32_t accepted = m_script.Byte();
    *count = accepted < length ? accepted : length;
    return status;
}

uint32_t FuzzPort::CheckStatus() {
    ++m_nCalls;
    return m_script.Empty() ? PORT_OK : Pick(kCheckStatuses, m_script.Byte());
}

uint32_t FuzzPort::BeginExchange() {
    ++m_nCalls;
    ++m_nBrackets;
    FUZZ_CHECK(!m_bInExchange);
    m_bInExchange = true;
    return PORT_OK;
}

uint32_t FuzzPort::EndExchange() {
    ++m_nCalls;
    FUZZ_CHECK(m_bInExchange);
    m_bInExchange = false;
    return PORT_OK;
}

uint32_t FuzzPort::PurgeInput() {
    ++m_nCalls;
    ++m_nPurges;
    return PORT_OK;
}

uint32_t PRNINFO_CALL FuzzPort::AnswerName(uint16_t* buffer) {
    FUZZ_CHECK(g_pActivePort != nullptr && g_pActivePort->m_hNameProvider != 0);
    return g_pActivePort->FillName(buffer);
}

uint32_t FuzzPort::FillName(uint16_t* buffer) {
    ++m_nCalls;
    FUZZ_CHECK(buffer != nullptr);
    for (int i = 0; i < PORT_PRINTER_NAME_CHARS; ++i) FUZZ_CHECK(buffer[i] == 0);
    m_vName.assign(1, '\0');
    if (m_script.Empty()) return PORT_OK;
    const uint32_t status = Pick(kNameStatuses, m_script.Byte());
    const uint8_t mode = m_script.Byte();
    const uint8_t wanted = m_script.Byte();
    const int chars =
        (mode & kNameUnterminated) != 0 ? PORT_PRINTER_NAME_CHARS : wanted;  // at most 255
    const uint16_t high = (mode & kNameHighBytes) != 0 ? 0x0100 : 0x0000;
    for (int i = 0; i < chars; ++i) {
        // A 00 from the input ends the name early, like a terminator.
        const uint8_t low = m_script.Empty() ? 0x41 : m_script.Byte();
        buffer[i] = static_cast<uint16_t>(high | low);
        if ((mode & kNameUnterminated) != 0 && buffer[i] == 0) buffer[i] = 0x20;
    }
    // Up to the first 0000, or the whole buffer when it holds none.
    m_vName.clear();
    for (int i = 0; i < PORT_PRINTER_NAME_CHARS && buffer[i] != 0; ++i) {
        m_vName.push_back(static_cast<char>(buffer[i] & 0xFF));
    }
    m_vName.push_back('\0');
    return status;
}
