// SPDX-License-Identifier: Apache-2.0
// The thirty exports: each tests its own arguments and forwards to one engine operation.
#include <new>

#include "engine/printer_info_engine.h"
#include "prninfo.h"

namespace {

// Turns the opaque handle of the C interface back into the engine object and runs one engine
// operation on it. Initialize creates the engine and stores the port in it, later calls recover it
// through EngineOf, and Finalize deletes it, so a handle is usable only between those two. Queries
// and counter calls run inside Guarded, while creation, deletion and the callback setters run
// outside it. Callers of EngineOf reject a null handle first, since the cast itself tests nothing.
// The fixed numbers in the reset and read exports select the counter.
CPrinterInfoEngine* EngineOf(PrnInfoHandle handle) {
    // Exact inverse of the cast in Initialize, which starts from a CPrinterInfoEngine*. Both casts
    // must name the same class: reinterpret_cast adjusts no address between a base and a derived
    // class.
    return reinterpret_cast<CPrinterInfoEngine*>(handle);
}

// Nothing in the library throws; this keeps a throwing host callback from unwinding into the host
// through a C boundary.
template <typename Operation>
int32_t Guarded(Operation operation) noexcept {
    // The operation has to run inside the try block, because this function and its callers are
    // noexcept and an exception that got past here would end the process.
    try {
        return operation();
    } catch (...) {
        // Whatever the operation had already written to the caller's memory before the throw stays
        // there, so outputs mean nothing with this code.
        return RC_ERR_UNKNOWN;
    }
}

}  // namespace

extern "C" {

PRNINFO_API PrnInfoHandle PRNINFO_CALL Initialize(CDevicePort* port) noexcept {
    // The nothrow form turns a failed allocation into a null pointer, which the next line can
    // report as a null handle.
    CPrinterInfoEngine* engine = new (std::nothrow) CPrinterInfoEngine;
    if (engine == nullptr) return nullptr;
    // Stored without a test, so a null port still yields a non-null handle; the mistake shows only
    // in later calls that need the port.
    engine->m_pPort = port;
    return reinterpret_cast<PrnInfoHandle>(engine);
}

// Takes the address of the handle so that the caller's variable can be cleared. A second call with
// the same variable then returns at the first test, but other copies of the handle are left
// dangling.
PRNINFO_API void PRNINFO_CALL Finalize(PrnInfoHandle* handle) noexcept {
    if (handle == nullptr || *handle == nullptr) return;
    // The delete goes through the base class, which is defined behaviour only as long as
    // CBaseEngine has a virtual destructor.
    CBaseEngine* engine = EngineOf(*handle);
    delete engine;
    *handle = nullptr;
}

PRNINFO_API int32_t PRNINFO_CALL RegisterCallback(PrnInfoHandle handle, ProgressCallback callback,
                                                  void* value) noexcept {
    // A null value is refused as well, so a host with no context of its own must still pass some
    // non-null pointer. A null callback does not clear the registration; that is what
    // UnregisterCallback is for.
    if (handle == nullptr || callback == nullptr || value == nullptr) return RC_ERR_PARAMETER;
    return EngineOf(handle)->RegisterCallback(callback, value);
}

PRNINFO_API int32_t PRNINFO_CALL UnregisterCallback(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return EngineOf(handle)->UnregisterCallback();
}

PRNINFO_API int32_t PRNINFO_CALL GetPrinterInformation(PrnInfoHandle handle,
                                                       PrinterInformationRecord* record,
                                                       int32_t dipSwitchSelector) noexcept {
    // Only the handle is tested here; a null record is passed on to the engine as it is.
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // Capturing by reference is fine here and in the exports below, because Guarded runs the
    // lambda before the export's parameters go out of scope.
    return Guarded(
        [&] { return EngineOf(handle)->QueryPrinterInformation(record, dipSwitchSelector); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetLineFeedCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // Resets use 140 to 143 and the matching reads use the same number plus 4: 140 resets this
    // counter and GetLineFeedCounter reads 144.
    return Guarded([&] { return EngineOf(handle)->ResetCounter(140); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetAutoCutCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // 142, not 141: the numbers do not follow the order of the exports. The head energization
    // counter holds 141, and the reads keep the same order with 146 here and 145 there.
    return Guarded([&] { return EngineOf(handle)->ResetCounter(142); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetHeadEnergizationCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ResetCounter(141); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetProductActiveTimeCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ResetCounter(143); });
}

PRNINFO_API int32_t PRNINFO_CALL GetLineFeedCounter(PrnInfoHandle handle,
                                                    uint32_t* value) noexcept {
    // Both pointers are tested before the engine is called, so a bad argument causes no exchange
    // with the printer.
    if (handle == nullptr || value == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ReadCounter(144, value); });
}

PRNINFO_API int32_t PRNINFO_CALL GetAutoCutCounter(PrnInfoHandle handle, uint32_t* value) noexcept {
    if (handle == nullptr || value == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ReadCounter(146, value); });
}

PRNINFO_API int32_t PRNINFO_CALL GetHeadEnergizationCounter(PrnInfoHandle handle,
                                                            uint32_t* value) noexcept {
    if (handle == nullptr || value == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ReadCounter(145, value); });
}

PRNINFO_API int32_t PRNINFO_CALL GetProductActiveTimeCounter(PrnInfoHandle handle,
                                                             uint32_t* value) noexcept {
    if (handle == nullptr || value == nullptr) return RC_ERR_PARAMETER;
    // Pairs with reset number 143, again 4 apart.
    return Guarded([&] { return EngineOf(handle)->ReadCounter(147, value); });
}

PRNINFO_API int32_t PRNINFO_CALL
GetMaintenanceCounterValue(PrnInfoHandle handle, MaintenanceCounterRecord* record) noexcept {
    // Tests the record pointer only; the request bits inside it are left to the engine.
    if (handle == nullptr || record == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->QueryCounterRecord(record); });
}

PRNINFO_API int32_t PRNINFO_CALL GetPrinterName(PrnInfoHandle handle, char* buffer,
                                                int32_t size) noexcept {
    // The size is signed, so this test also stops negative values. A size of 1 passes, although it
    // has room for nothing but a terminator.
    if (handle == nullptr || buffer == nullptr || size <= 0) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->QueryPrinterNameInto(buffer, size); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetMachineLineFeedCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // This pair breaks the distance of 4 used above: the reset is 152 and the read is 153.
    return Guarded([&] { return EngineOf(handle)->ResetCounter(152); });
}

PRNINFO_API int32_t PRNINFO_CALL GetMachineLineFeedCounter(PrnInfoHandle handle,
                                                           uint32_t* value) noexcept {
    if (handle == nullptr || value == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ReadCounter(153, value); });
}

PRNINFO_API int32_t PRNINFO_CALL GetDipSwitchValue(PrnInfoHandle handle, uint16_t* first,
                                                   uint16_t* second, int32_t selector) noexcept {
    // Both outputs are required, even from a host that wants just one of the words. The selector
    // is passed on untested.
    if (handle == nullptr || first == nullptr || second == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->QueryDipSwitchValue(first, second, selector); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetFrontSlipCharCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // The two slip counters and the MICR counter take 506, 507 and 508 in turn, and have no
    // dedicated read export; their values come through GetMaintenanceCounterValue or
    // GetMaintenanceCounter.
    return Guarded([&] { return EngineOf(handle)->ResetCounter(506); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetBackSlipCharCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ResetCounter(507); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetReadMicrCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ResetCounter(508); });
}

PRNINFO_API int32_t PRNINFO_CALL GetDeviceID(PrnInfoHandle handle, int32_t* deviceId) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // A null deviceId is not stopped here but handed to the engine.
    return Guarded([&] { return EngineOf(handle)->QueryDeviceId(deviceId); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetReadMicrCounterOrvik(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // A different counter from the one ResetReadMicrCounter clears with 508; resetting one sends
    // nothing for the other.
    return Guarded([&] { return EngineOf(handle)->ResetCounter(311); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetASFCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // Numbers 308 to 311 run in the order ASF, check scan, card scan, Orvik MICR, so the export
    // above holds the last of them.
    return Guarded([&] { return EngineOf(handle)->ResetCounter(308); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetCheckScanCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ResetCounter(309); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetCardScanCounter(PrnInfoHandle handle) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ResetCounter(310); });
}

PRNINFO_API int32_t PRNINFO_CALL GetFirmVer(PrnInfoHandle handle, char* buffer,
                                            int32_t size) noexcept {
    if (handle == nullptr || buffer == nullptr || size <= 0) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->QueryFirmwareVersionInto(buffer, size); });
}

PRNINFO_API int32_t PRNINFO_CALL GetPrinterInfo(PrnInfoHandle handle, uint32_t selector,
                                                uint8_t* buffer, uint32_t bufferSize,
                                                uint32_t* length) noexcept {
    // The buffer and length are deliberately not tested: a null buffer is a valid way to ask for
    // the length, so a stricter test here would break that use.
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] {
        return EngineOf(handle)->QueryPrinterInfoDirect(selector, buffer, bufferSize, length);
    });
}

PRNINFO_API int32_t PRNINFO_CALL GetMaintenanceCounter(PrnInfoHandle handle, uint32_t number,
                                                       uint32_t cumulative,
                                                       uint32_t* value) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    // The number, the flag and the value pointer go through unchanged, null included; narrowing
    // and checking them is the engine's part.
    return Guarded([&] { return EngineOf(handle)->ReadCounterDirect(number, cumulative, value); });
}

PRNINFO_API int32_t PRNINFO_CALL ResetMaintenanceCounter(PrnInfoHandle handle,
                                                         uint32_t number) noexcept {
    if (handle == nullptr) return RC_ERR_PARAMETER;
    return Guarded([&] { return EngineOf(handle)->ResetCounterDirect(number); });
}

}  // extern "C"
