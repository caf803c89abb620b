// SPDX-License-Identifier: Apache-2.0
// A port as a host built by the Microsoft compiler writes it: a class derived from CDevicePort,
// laid out and called the way that ABI does (thiscall members on x86, its one convention on
// x64), handed to the MinGW-built DLL. No C or C++ runtime: what the compiler may call is here.
#include <stddef.h>

#include "prninfo.h"

// Checks from the host's side that the library and this compiler agree on shared layouts, virtual
// slots and calling conventions. The static_asserts settle the layouts at compile time; PortChecks
// then runs three queries, each over a fresh ScriptedPort that records the slots called and notes
// unexpected arguments. A query that fails sets its own bit in the returned mask. The name query
// also counts in globals that are not reset, so PortChecks can pass only once per process.
extern "C" __declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

// The layouts this compiler gives the shared types, which must be the library's own.
constexpr size_t P = sizeof(void*);
static_assert(offsetof(CDevicePort, m_hNameProvider) == P, "name provider after the vptr");
static_assert(offsetof(CDevicePort, m_abHostData) == 2 * P, "host bytes");
// The 100 host bytes end at 8 + 100 = 108 with 4-byte pointers; with 8-byte ones they end at 116,
// and alignment moves the function pointer to 120.
static_assert(offsetof(CDevicePort, m_pfnGetPrinterName) == (P == 4 ? 108 : 120), "name function");
static_assert(sizeof(CDevicePort) == (P == 4 ? 112 : 128), "port size");
static_assert(offsetof(PrinterInformationRecord, nDipSwitch1) == 5 * P, "pointers first");
static_assert(offsetof(PrinterInformationRecord, nRequestFlags) == 5 * P + 4, "request word");
static_assert(offsetof(PrinterInformationRecord, nPairFlag2) == 5 * P + 48, "last field");
// The last field ends at 68 + 4 = 72 on x86; on x64 it ends at 92, which pointer alignment rounds
// up to 96.
static_assert(sizeof(PrinterInformationRecord) == (P == 4 ? 72 : 96), "information record");
static_assert(offsetof(MaintenanceCounterRecord, nRequestFlags) == 16 * 4, "request word");
static_assert(sizeof(MaintenanceCounterRecord) == 92, "counter record");

// The compiler may turn zero initialisers such as m_slots = {} into calls to memset, which would
// not link without a C runtime.
extern "C" void* memset(void* target, int value, size_t size) {
    unsigned char* bytes = static_cast<unsigned char*>(target);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(value);
    return target;
}

// A pure virtual call would mean a slot the library should never reach.
extern "C" int __cdecl _purecall() {
    ExitProcess(255);
    return 0;
}

namespace {

// Each query the port takes part in has a bit of the host's exit code.
constexpr unsigned kCounterThroughPort = 32;
constexpr unsigned kDirectCounterBracketed = 64;
constexpr unsigned kNameAndProgress = 128;

const char kName[] = "MSVC Till 4";

class ScriptedPort final : public CDevicePort {
public:
    explicit ScriptedPort(const char* reply, uint32_t replyLength)
        : m_reply(reply), m_replyLength(replyLength) {
        // The pattern 1 to 100 lets Sound() notice a library that writes into the host bytes.
        for (int i = 0; i < 100; ++i) m_abHostData[i] = static_cast<uint8_t>(i + 1);
    }

    // Each override notes its own slot number, so a call that lands in a neighbouring slot shows
    // up as a wrong number in Called().
    uint32_t ReservedSlot0() override { return Note(0), PORT_OK; }
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t* count, uint32_t timeout) override {
        Note(1);
        if (capacity != PORT_READ_CHUNK || *count != 0 || timeout != PORT_TIMEOUT_INFINITE) {
            m_wrongArguments = true;
        }
        for (uint32_t i = 0; i < m_replyLength; ++i) buffer[i] = static_cast<uint8_t>(m_reply[i]);
        *count = m_replyLength;
        // The reply is handed out once; a further Read gets 0 bytes, and its extra entry makes
        // Called() fail.
        m_replyLength = 0;
        return PORT_OK;
    }
    uint32_t Write(const uint8_t* bytes, uint32_t length, uint32_t* count,
                   uint32_t timeout) override {
        Note(2);
        // Both counter queries must send these same six bytes. A mismatch is only noted and
        // PORT_OK still returned, so the exchange runs on and Sound() reports it at the end.
        static const uint8_t kLineFeedRead[] = {0x1D, 0x67, 0x32, 0x00, 0x14, 0x00};
        if (length != sizeof kLineFeedRead || *count != 0 || timeout != PORT_TIMEOUT_INFINITE) {
            m_wrongArguments = true;
        }
        for (uint32_t i = 0; i < length && i < sizeof kLineFeedRead; ++i) {
            if (bytes[i] != kLineFeedRead[i]) m_wrongArguments = true;
        }
        *count = length;
        return PORT_OK;
    }
    uint32_t CheckStatus() override { return Note(3), PORT_OK; }
    uint32_t BeginExchange() override { return Note(4), PORT_OK; }
    uint32_t EndExchange() override { return Note(5), PORT_OK; }
    uint32_t ReservedSlot6() override { return Note(6), PORT_OK; }
    uint32_t PurgeInput() override { return Note(7), PORT_OK; }

    // The slots called were exactly these, in this order.
    template <size_t N>
    bool Called(const uint8_t (&expected)[N]) const {
        if (m_calls != N) return false;
        for (size_t i = 0; i < N; ++i) {
            if (m_slots[i] != expected[i]) return false;
        }
        return true;
    }
    bool CalledNothing() const { return m_calls == 0; }
    bool Sound() const {
        for (int i = 0; i < 100; ++i) {
            if (m_abHostData[i] != static_cast<uint8_t>(i + 1)) return false;
        }
        return !m_wrongArguments;
    }

private:
    void Note(uint8_t slot) {
        // Calls beyond the 16 stored are still counted, so a long run of calls cannot pass for a
        // short one.
        if (m_calls < sizeof m_slots) m_slots[m_calls] = slot;
        ++m_calls;
    }

    const char* m_reply;
    uint32_t m_replyLength;
    uint8_t m_slots[16] = {};
    size_t m_calls = 0;
    bool m_wrongArguments = false;
};

unsigned g_nameCalls = 0;
bool g_nameBufferZeroed = true;
int32_t g_lastProgress = -1;
unsigned g_progressCalls = 0;
void* g_progressValue = nullptr;

// Writes no terminator, so the caller's buffer must arrive zeroed; that is checked before the name
// goes in.
uint32_t PRNINFO_CALL GiveName(uint16_t* buffer) {
    ++g_nameCalls;
    for (int i = 0; i < PORT_PRINTER_NAME_CHARS; ++i) {
        if (buffer[i] != 0) g_nameBufferZeroed = false;
    }
    for (int i = 0; kName[i] != 0; ++i) buffer[i] = static_cast<uint16_t>(kName[i]);
    return PORT_OK;
}

void PRNINFO_CALL NoteProgress(int32_t percent, void* value) {
    ++g_progressCalls;
    g_lastProgress = percent;
    g_progressValue = value;
}

// The length 4 includes the closing 00 of "_12". Finalize runs before the slots are compared, so a
// port call made by it would count as well.
unsigned CounterThroughPort() {
    ScriptedPort port("_12", 4);
    PrnInfoHandle handle = Initialize(&port);
    uint32_t value = 0;
    const int32_t result = GetLineFeedCounter(handle, &value);
    Finalize(&handle);
    const uint8_t purgeCheckWriteRead[] = {7, 3, 2, 1};
    const bool sound =
        result == RC_SUCCESS && value == 12 && port.Called(purgeCheckWriteRead) && port.Sound();
    return sound ? 0 : kCounterThroughPort;
}

// Must send the same command as the query above, but bracketed by slots 4 and 5 and without the
// purge.
unsigned DirectCounterBracketed() {
    ScriptedPort port("_123", 5);
    PrnInfoHandle handle = Initialize(&port);
    uint32_t value = 0;
    const int32_t result = GetMaintenanceCounter(handle, 20, 0, &value);
    Finalize(&handle);
    const uint8_t beginCheckWriteReadEnd[] = {4, 3, 2, 1, 5};
    const bool sound =
        result == RC_SUCCESS && value == 123 && port.Called(beginCheckWriteReadEnd) && port.Sound();
    return sound ? 0 : kDirectCounterBracketed;
}

// The name has to come from the callback alone: the port's slots stay unused, and progress ends at
// 100 with &context passed through.
unsigned NameAndProgress() {
    ScriptedPort port("", 0);
    port.m_hNameProvider = 1;
    port.m_pfnGetPrinterName = GiveName;
    PrnInfoHandle handle = Initialize(&port);
    int context = 0;
    RegisterCallback(handle, NoteProgress, &context);
    char name[32] = {};
    const int32_t result = GetPrinterName(handle, name, sizeof name);
    Finalize(&handle);
    bool same = true;
    // sizeof kName is 12, so the terminator after the 11 characters is compared too.
    for (int i = 0; i < static_cast<int>(sizeof kName); ++i) same = same && name[i] == kName[i];
    const bool sound = result == RC_SUCCESS && same && g_nameCalls == 1 && g_nameBufferZeroed &&
                       g_progressCalls > 0 && g_lastProgress == 100 &&
                       g_progressValue == &context && port.CalledNothing() && port.Sound();
    return sound ? 0 : kNameAndProgress;
}

}  // namespace

extern "C" unsigned PortChecks(void) {
    // The operator | evaluates each operand, so one failed query does not keep the others from
    // running, as || would.
    return CounterThroughPort() | DirectCounterBracketed() | NameAndProgress();
}
