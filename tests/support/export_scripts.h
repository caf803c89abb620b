// SPDX-License-Identifier: Apache-2.0
// Every export that talks to the port or allocates, each with a script that takes it down its
// deepest path, the call, and the outputs of a clean run; plus a bench that runs a row and notes,
// for every line of the log, how many allocations came before it. The sweeps that make one
// allocation or one port call fail at a time are built on this table.
#ifndef PRNINFO_TEST_EXPORT_SCRIPTS_H
#define PRNINFO_TEST_EXPORT_SCRIPTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "event_log.h"
#include "prninfo.h"
#include "scripted_port.h"

// What a failure inside one step of a clean run does to the request.
enum class StepKind {
    kName,        // the port's name function
    kQuery,       // an exchange whose failures are returned unchanged
    kFirstByte,   // the same, over a one-byte reply (the device ID's first step)
    kDip,         // the same, on the DIP switches' own engine, between progress 0 and 100
    kFlag,        // a flag step of the record: a failed reception becomes -9999
    kNumber,      // the record's number: any failure gives 0 and the request goes on
    kDirectRead,  // an exchange between BeginExchange and EndExchange
    kReset,       // a send with no reception
};

// The result a row for Initialize gives when no handle comes back.
constexpr int32_t kNoHandle = 0;

struct ExportScript {
    const char* name;
    // Lays the answers on a port fresh from Reset, each a reply to its command, so a command
    // that never went out leaves no reply behind. Every reply comes in one read and needs its
    // last byte, so a read one byte short makes its step's parse fail.
    void (*script)(ScriptedPort& port);
    // Runs the export over the handle (Initialize's row makes its own over the port) and
    // describes what it wrote for the caller.
    int32_t (*call)(PrnInfoHandle handle, CDevicePort* port, std::string* outputs);
    std::string outputs;  // after a clean run
    // After any failed run; empty when it depends on how far the request got. Counter reads,
    // for one, leave their value as it was, and the direct read leaves 0 in it.
    std::string failedOutputs;
    std::vector<StepKind> steps;
    // After a clean run whose number step failed; only rows with a kNumber step.
    std::string outputsWithoutNumber;
};

const std::vector<ExportScript>& ExportScripts();

// The log of one run, and the allocations made before each of its lines.
struct RunTrace {
    std::vector<std::string> lines;
    std::vector<uint64_t> made;
    uint64_t totalMade = 0;
};

// Where one step of a clean run sits in its trace.
struct StepSpan {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    StepKind kind;
    size_t start;  // its CheckStatus or Name line
    size_t end;    // one past the Write and Read lines that follow the start
    size_t read;   // its Read line, or kNone
    // The lines around the step that come in pairs (progress 0 and 100 of the DIP switches,
    // Begin and End), or kNone.
    size_t open;
    size_t close;
    // The allocations the step makes, numbered as alloc_failure counts them: those after its
    // first counted call, up to the next step's first. Commands, replies as short as these
    // scripts' and the DIP switches' engine need none.
    uint64_t firstAllocation;
    uint64_t lastAllocation;
};

// One step per CheckStatus or Name line of a clean trace, of the row's kinds in order (kQuery
// past their end): compare the sizes.
std::vector<StepSpan> FindSteps(const RunTrace& trace, const std::vector<StepKind>& kinds);

// A port with its log, and handles over it whose progress goes to the same log.
class ExportBench {
public:
    // Pauses go to this bench's log while it lives.
    ExportBench();
    ~ExportBench();
    ExportBench(const ExportBench&) = delete;
    ExportBench& operator=(const ExportBench&) = delete;

    PrnInfoHandle Open();
    // Resets the port, lays the row's script and starts a fresh log.
    void Prepare(const ExportScript& row);
    // Prepare, then the call; the allocation count is read as alloc_failure keeps it, so arm or
    // disarm it before.
    int32_t Run(const ExportScript& row, PrnInfoHandle handle, std::string* outputs);
    // The call alone, over the port as it stands.
    int32_t Call(const ExportScript& row, PrnInfoHandle handle, std::string* outputs);
    RunTrace Trace() const;

    EventLog log;
    ScriptedPort port{log};

private:
    static void PRNINFO_CALL NoteProgress(int32_t percent, void* bench);
    void Note();

    std::vector<std::pair<size_t, uint64_t>> m_notes;  // (line, allocations before it)
};

#endif
