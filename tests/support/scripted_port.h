// SPDX-License-Identifier: Apache-2.0
// A port whose every answer is scripted and whose every call is logged, in order, to the same
// log the pause recorder and the progress recorder write to.
//
// Log lines: "CheckStatus", "Write <hex of the bytes offered>", "Read", "Purge", "Begin", "End",
// "Name"; a call whose arguments break the port contract is logged with "!" and the values.
#ifndef PRNINFO_TEST_SCRIPTED_PORT_H
#define PRNINFO_TEST_SCRIPTED_PORT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "event_log.h"
#include "prninfo.h"

class ScriptedPort : public CDevicePort {
public:
    static constexpr uint32_t kAll = 0xFFFFFFFFu;

    struct ReadStep {
        uint32_t status;
        std::vector<uint8_t> bytes;
    };
    struct WriteStep {
        uint32_t status;
        uint32_t accepted;  // kAll: every byte offered
    };

    explicit ScriptedPort(EventLog& log);
    ~ScriptedPort();

    // Queues one read bringing bytes with a status.
    ScriptedPort& Reply(std::vector<uint8_t> bytes, uint32_t status = PORT_OK);
    // Queues n reads that bring nothing, with a status.
    ScriptedPort& EmptyReads(uint32_t status, size_t n = 1);
    // What a read answers once the queue is empty; by default status 0 with no byte.
    void WhenReadsRunOut(uint32_t status, std::vector<uint8_t> bytes = {});

    ScriptedPort& WriteResult(uint32_t status, uint32_t accepted = kAll);
    // What a write answers once the queue is empty; by default every byte with status 0.
    void WhenWritesRunOut(uint32_t status, uint32_t accepted = kAll);

    ScriptedPort& CheckStatusResult(uint32_t status);

    // Like a printer: queues a reply that is sent once the command has been written whole (each
    // time it is, the next reply queued for it). Sent replies are read before anything queued
    // with Reply, and PurgeInput drops those not read yet.
    ScriptedPort& ReplyTo(std::vector<uint8_t> command, std::vector<uint8_t> reply);

    // Offers a name through m_pfnGetPrinterName; chars are written as given (add the 0 yourself,
    // or leave it out to fill the whole buffer).
    void SetName(std::vector<uint16_t> chars, uint32_t status = PORT_OK);
    void SetName(const char* ascii);
    void RemoveName();

    // Every complete command written, in order.
    std::vector<std::vector<uint8_t>> Commands() const;

    // A port call that misbehaves in place of its script.
    struct Fault {
        uint32_t status;
        // Write: bytes accepted (kAll: every byte offered). Read: leading bytes of the scripted
        // reply brought (kAll, or kAllButOne). Unused by CheckStatus and the name function, which
        // fills nothing.
        uint32_t count;
        // Read: the scripted reply stays queued for the next read instead of being used up.
        bool keepsReply;
    };
    static constexpr uint32_t kAllButOne = 0xFFFFFFFEu;
    // The k-th counted call since the port was made or Reset (CheckStatus, Write, Read and the
    // name function count, from 1) answers the fault instead of its script; k 0 injects nothing.
    void FaultCall(size_t k, Fault fault);
    // Back to a fresh port's script: nothing queued or sent, the default answers, no name, no
    // fault, the counters at 0 and no command recorded. The log and onCall stay.
    void Reset();

    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override;
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override;
    uint32_t CheckStatus() override;
    uint32_t BeginExchange() override;
    uint32_t EndExchange() override;
    uint32_t PurgeInput() override;

    size_t reads = 0;
    size_t writes = 0;
    size_t countedCalls = 0;
    // Runs at the start of every port call, before its line is logged.
    std::function<void()> onCall;

private:
    static uint32_t PRNINFO_CALL NameFunction(uint16_t* buffer);
    void Notify();
    // Counts one call; true when it is the one to fault.
    bool CountCall();
    void SendAnswerTo(const std::vector<uint8_t>& command);

    EventLog& m_log;
    std::deque<ReadStep> m_reads;
    ReadStep m_readDefault{PORT_OK, {}};
    std::deque<WriteStep> m_writes;
    WriteStep m_writeDefault{PORT_OK, kAll};
    std::deque<uint32_t> m_checks;
    struct Answer {
        std::vector<uint8_t> command;
        ReadStep reply;
    };
    std::deque<Answer> m_answers;        // not sent yet
    std::deque<ReadStep> m_answersSent;  // sent, not read yet
    std::vector<uint16_t> m_name;
    uint32_t m_nameStatus = PORT_OK;
    std::vector<uint8_t> m_pending;  // bytes of the command being written
    std::vector<std::vector<uint8_t>> m_commands;
    size_t m_faultAt = 0;
    Fault m_fault{PORT_OK, kAll, false};
};

// A ProgressCallback that logs "Progress <percent>" to the EventLog passed as its value.
void PRNINFO_CALL RecordProgress(int32_t percent, void* log);

#endif
