// SPDX-License-Identifier: Apache-2.0
// An in-memory printer behind the port interface: it answers the information and counter
// commands from canned identity data and a counter store, as a real device would over a wire.
#ifndef PRNINFO_EXAMPLE_MEMORY_PRINTER_H
#define PRNINFO_EXAMPLE_MEMORY_PRINTER_H

#include <cstdint>
#include <map>
#include <vector>

#include "prninfo.h"

class MemoryPrinter : public CDevicePort {
public:
    MemoryPrinter();

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override { return PORT_OK; }
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override;

    // Current values by counter number; the cumulative value of n is read as n + 128.
    std::map<uint16_t, uint32_t> current;
    std::map<uint16_t, uint32_t> cumulative;

private:
    static uint32_t PRNINFO_CALL Name(uint16_t* buffer);
    void Answer();
    void AnswerInformation(uint8_t selector);
    void AnswerCounter(uint8_t function, uint16_t number);
    void QueueText(uint8_t header, const char* text);

    std::vector<uint8_t> m_command;
    std::vector<uint8_t> m_output;
};

#endif
