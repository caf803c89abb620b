// SPDX-License-Identifier: Apache-2.0
// The identity texts: the printer's name from the port, the texts the printer sends for
// information commands, and the two exports that copy one of them out.
#include <cstring>
#include <new>

#include "command/reply_parsers.h"
#include "printer_info_engine.h"
#include "status_map.h"
#include "table_query.h"

namespace {

constexpr int32_t kFirmwareVersionCommand = 123;
constexpr int32_t kStartProgress = 0;
constexpr int32_t kEndProgress = 100;

struct TextSlotEntry {
    int32_t commandId;
    char* CPrinterInfoEngine::*slot;
};

constexpr TextSlotEntry kTextSlots[] = {
    {120, &CPrinterInfoEngine::m_pszSerialNumber},
    {122, &CPrinterInfoEngine::m_pszMakerName},
    {123, &CPrinterInfoEngine::m_pszFirmwareVersion},
    {124, &CPrinterInfoEngine::m_pszAdditionalFonts},
};

// The slot is as long as the whole reply, which always holds the text and its 00.
int32_t ExtractTextInto(const uint8_t* reply, int32_t length, void* destination) {
    if (reply == nullptr || destination == nullptr) return CMD_ERR_PARAMETER;
    if (length <= 0) return CMD_ERR_RESPONSE;
    char* text = new (std::nothrow) char[static_cast<uint32_t>(length)]();
    if (text == nullptr) return CMD_ERR_MEMORY;
    char** slot = static_cast<char**>(destination);
    delete[] * slot;
    *slot = text;
    int32_t copied = 0;
    return ExtractTextReply(reply, length, reinterpret_cast<uint8_t*>(text), &copied);
}

// The port is asked to leave a 0000 within the buffer; one that does not gets its whole buffer
// taken as the name.
uint32_t NameLength(const uint16_t* chars) {
    uint32_t length = 0;
    while (length < PORT_PRINTER_NAME_CHARS && chars[length] != 0) ++length;
    return length;
}

// One byte per character, the low one: no code-page conversion.
char* NarrowName(const uint16_t* chars) {
    const uint32_t length = NameLength(chars);
    char* name = new (std::nothrow) char[length + 1]();
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < length; ++i) name[i] = static_cast<char>(chars[i] & 0xFF);
    return name;
}

// A provider flag without a function is taken as no name rather than a call through null.
uint32_t AskPortForName(CDevicePort& port, uint16_t* chars) {
    if (port.m_hNameProvider == 0 || port.m_pfnGetPrinterName == nullptr) return PORT_ERR_NO_NAME;
    return port.m_pfnGetPrinterName(chars);
}

// The text and its 00 go to the start of the buffer, the bytes behind them are left alone.
bool CopyWithTerminator(const char* text, char* buffer, int32_t size) {
    if (text == nullptr) return false;
    const size_t needed = std::strlen(text) + 1;
    if (needed > static_cast<size_t>(size)) return false;
    std::memcpy(buffer, text, needed);
    return true;
}

}  // namespace

char** CPrinterInfoEngine::TextSlot(int32_t commandId) {
    for (const TextSlotEntry& entry : kTextSlots) {
        if (entry.commandId == commandId) return &(this->*entry.slot);
    }
    return nullptr;
}

int32_t CPrinterInfoEngine::QueryInfoText(int32_t commandId) {
    char** slot = TextSlot(commandId);
    if (slot == nullptr) return RC_ERR_NOT_SUPPORTED;
    return RunTableQuery(*this, InformationQuery(m_InfoCommands, commandId, ExtractTextInto, slot));
}

int32_t CPrinterInfoEngine::QueryPrinterName() {
    if (m_pPort == nullptr) return RC_ERR_PARAMETER;
    uint16_t chars[PORT_PRINTER_NAME_CHARS] = {};
    const uint32_t status = AskPortForName(*m_pPort, chars);
    if (status == PORT_OK) {
        char* name = NarrowName(chars);
        if (name == nullptr) return RC_ERR_MEMORY;
        delete[] m_pszPrinterName;
        m_pszPrinterName = name;
    }
    return MapPortStatus(status);
}

int32_t CPrinterInfoEngine::QueryPrinterNameInto(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0 || m_pPort == nullptr) return RC_ERR_PARAMETER;
    ReleaseInfoCache();
    ReportProgress(kStartProgress);
    const int32_t result = QueryPrinterName();
    if (result != RC_SUCCESS) return result;
    if (!CopyWithTerminator(m_pszPrinterName, buffer, size)) return RC_ERR_PARAMETER;
    ReportProgress(kEndProgress);
    return RC_SUCCESS;
}

int32_t CPrinterInfoEngine::QueryFirmwareVersionInto(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0 || m_pPort == nullptr) return RC_ERR_PARAMETER;
    ReleaseInfoCache();
    ReportProgress(kStartProgress);
    const int32_t result = QueryInfoText(kFirmwareVersionCommand);
    if (result != RC_SUCCESS) return result;
    if (!CopyWithTerminator(m_pszFirmwareVersion, buffer, size)) return RC_ERR_PARAMETER;
    ReportProgress(kEndProgress);
    return RC_SUCCESS;
}
