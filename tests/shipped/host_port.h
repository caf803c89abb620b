// SPDX-License-Identifier: Apache-2.0
// The test host's own port, written as a host would write it from the public headers alone: it
// answers as scripted and notes every call with its arguments, one text line per call.
#ifndef PRNINFO_SHIPPED_HOST_PORT_H
#define PRNINFO_SHIPPED_HOST_PORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "prninfo.h"

class HostPort : public CDevicePort {
public:
    struct WriteAnswer {
        uint32_t status;
        uint32_t accepted;
    };

    HostPort();
    ~HostPort();

    // Answers for the next writes; after them every byte is accepted with status 0.
    void AnswerWrites(std::vector<WriteAnswer> answers);
    // One read with status 0 for each reply; after them status 0 with no byte.
    void AnswerReads(std::vector<std::vector<uint8_t>> replies);
    // Offers the name through m_pfnGetPrinterName, which notes its call here.
    void OfferName(const char* name);

    // "Purge", "CheckStatus", "Begin", "End", "Reserved0", "Reserved6", "Name zeroed|dirty",
    // "Write <hex> length=<n> count=<n> timeout=<hex>", "Read capacity=<n> count=<n>
    // timeout=<hex>".
    std::vector<std::string> calls;

    uint32_t ReservedSlot0() override;
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override;
    uint32_t BeginExchange() override;
    uint32_t EndExchange() override;
    uint32_t ReservedSlot6() override;
    uint32_t PurgeInput() override;

private:
    static uint32_t PRNINFO_CALL NameFunction(uint16_t* buffer);

    std::vector<WriteAnswer> m_writes;
    std::vector<std::vector<uint8_t>> m_reads;
    std::string m_name;
};

#endif
