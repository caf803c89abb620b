// SPDX-License-Identifier: Apache-2.0
// A port whose every answer comes from the fuzz input, and which traps when the library breaks
// its side of the port contract. It keeps its own side: it never reports more bytes than the
// read's capacity or than a write offered, and writes only within the buffers it is handed. When
// the input runs out it answers so that every request ends quickly: reads bring nothing with
// status 0, writes take every byte, status tests pass, the name is empty.
#ifndef PRNINFO_FUZZ_PORT_H
#define PRNINFO_FUZZ_PORT_H

#include <cstdint>
#include <vector>

#include "prninfo_port.h"
#include "script_reader.h"

class FuzzPort : public CDevicePort {
public:
    explicit FuzzPort(ScriptReader& script);
    ~FuzzPort();
    FuzzPort(const FuzzPort&) = delete;
    FuzzPort& operator=(const FuzzPort&) = delete;

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override;
    uint32_t BeginExchange() override;
    uint32_t EndExchange() override;
    uint32_t PurgeInput() override;

    void OfferName(bool offered);

    // Calls of every kind so far, the name function's included.
    uint64_t Calls() const { return m_nCalls; }
    uint64_t Reads() const { return m_nReads; }
    uint64_t Writes() const { return m_nWrites; }
    uint64_t Purges() const { return m_nPurges; }
    uint64_t Brackets() const { return m_nBrackets; }
    // Whether a BeginExchange waits for its EndExchange.
    bool InExchange() const { return m_bInExchange; }
    // Every byte the reads brought since the last write: after a successful reception, the
    // library's reply.
    const std::vector<uint8_t>& LastReply() const { return m_vReply; }
    // The name the name function gave last, narrowed to its low bytes, with a 00 after it.
    const char* LastName() const { return m_vName.data(); }

private:
    static uint32_t PRNINFO_CALL AnswerName(uint16_t* buffer);
    uint32_t FillName(uint16_t* buffer);

    ScriptReader& m_script;
    uint64_t m_nCalls = 0;
    uint64_t m_nReads = 0;
    uint64_t m_nWrites = 0;
    uint64_t m_nPurges = 0;
    uint64_t m_nBrackets = 0;
    bool m_bInExchange = false;
    std::vector<uint8_t> m_vReply;
    std::vector<char> m_vName;
};

#endif
