// SPDX-License-Identifier: Apache-2.0
#include "memory_printer.h"

#include <algorithm>
#include <cstring>
#include <string>

// Sets up the printer name callback inherited from the port class and fills both counter stores.
MemoryPrinter::MemoryPrinter() {
    m_hNameProvider = 1;
    m_pfnGetPrinterName = &MemoryPrinter::Name;
    current = {{22, 1520}, {20, 48211}, {50, 3107}, {21, 912337}, {70, 7265}, {11, 120},
               {41, 95},   {60, 18},    {61, 44},   {62, 3},      {63, 7}};
    // Derived so that the two values of a counter differ: number 20 has 48211 now and 48211 * 3 +
    // 11 = 144644 in total.
    for (const auto& counter : current) cumulative[counter.first] = counter.second * 3 + 11;
}

// Widens the name to 16-bit units. sizeof counts the terminating zero, so 26 units are written and
// the buffer must have room for them.
uint32_t PRNINFO_CALL MemoryPrinter::Name(uint16_t* buffer) {
    const char name[] = "In-memory receipt printer";
    for (size_t i = 0; i < sizeof name; ++i) buffer[i] = static_cast<uint8_t>(name[i]);
    return PORT_OK;
}

// Drops unread replies only; a command that has partly arrived stays in m_command.
uint32_t MemoryPrinter::PurgeInput() {
    m_output.clear();
    return PORT_OK;
}

// Collects bytes until they form a command, so a command may arrive in several writes. Answer runs
// before this returns, so the reply is ready for the next Read.
uint32_t MemoryPrinter::Write(const uint8_t* bytes, uint32_t length, uint32_t* count, uint32_t) {
    m_command.insert(m_command.end(), bytes, bytes + length);
    *count = length;
    Answer();
    return PORT_OK;
}

// Hands over at most capacity bytes and keeps the rest: six queued bytes read with a capacity of
// four come as four, then two, then PORT_ERR_NO_DATA.
uint32_t MemoryPrinter::Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t) {
    const size_t n = std::min<size_t>(capacity, m_output.size());
    std::copy(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(n));
    *count = static_cast<uint32_t>(n);
    return n == 0 ? PORT_ERR_NO_DATA : PORT_OK;
}

// Recognizes a command by its first two bytes: an information command is complete at three bytes,
// a counter command at six. Six or more bytes that match neither are dropped without an answer.
void MemoryPrinter::Answer() {
    const std::vector<uint8_t>& c = m_command;
    if (c.size() >= 3 && c[0] == 0x1D && c[1] == 0x49) {
        AnswerInformation(c[2]);
    } else if (c.size() >= 6 && c[0] == 0x1D && c[1] == 0x67) {
        // The number is sent low byte first: 0x94 then 0x00 is 148, the cumulative value of
        // counter 20.
        AnswerCounter(c[2], static_cast<uint16_t>(c[4] | (c[5] << 8)));
    } else if (c.size() < 6) {
        return;  // wait for the rest of the command
    }
    m_command.clear();
}

void MemoryPrinter::QueueText(uint8_t header, const char* text) {
    m_output.push_back(header);
    m_output.insert(m_output.end(), text, text + std::strlen(text));
    m_output.push_back(0x00);
}

void MemoryPrinter::AnswerInformation(uint8_t selector) {
    switch (selector) {
        case 0x44:
            return QueueText(0x5F, "SN-20261222-0042");
        case 0x42:
            return QueueText(0x5F, "Example Devices");
        case 0x41:
            return QueueText(0x5F, "2.07 RX");
        case 0x45:
            return QueueText(0x5F, "Latin-2 Cyrillic");
        case 0x6F:
        case 0x70:
            // Assignment replaces anything still unread, whereas QueueText appends to it.
            m_output = {0x5F, 0x21, 0x84, 0x0C, 0x01, 0x00};
            return;
        case 0x21:
            m_output = {0x3D, 0x21, 0x28, 0x20, 0x01, 0x00};
            return;
        case 0x01:
            m_output = {0x01};
            return;
        case 0x24:
            // The literal is split because a hex escape takes every hex digit that follows;
            // joined, the digits 1047 would become part of the escape.
            return QueueText(0x3D,
                             "\x24"
                             "1047");
        case 0x74:
            return QueueText(0x5F, "42");
        case 0x60:
            m_output = {0x3D, 0x60, 0x01, 0x00};
            return;
        case 0x6E:
            m_output = {0x3D, 0x6E, 0x02, 0x00};
            return;
        default:
            return;  // unknown selectors get no answer
    }
}

// Function 0x30 resets a current value and sends no reply; 0x32 replies with the value as decimal
// text.
void MemoryPrinter::AnswerCounter(uint8_t function, uint16_t number) {
    if (function == 0x30) {
        current[number] = 0;
        return;
    }
    if (function != 0x32) return;
    // 148 is read as cumulative because counter 20 exists. A number found in neither way reads as
    // 0, and the lookup adds it to current.
    const bool isCumulative = number >= 128 && current.count(static_cast<uint16_t>(number - 128));
    const uint32_t value =
        isCumulative ? cumulative[static_cast<uint16_t>(number - 128)] : current[number];
    QueueText(0x5F, std::to_string(value).c_str());
}
