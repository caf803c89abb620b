// SPDX-License-Identifier: Apache-2.0
/*
 * prninfo.h - the one header a host includes.
 *
 * The library reads identity, configuration and wear counters out of receipt printers, slip
 * printers and check scanners through a port object the host implements (prninfo_port.h).
 *
 * Threads: the library starts none. Every export, every port call and every progress call runs on
 * the thread that called the export and blocks it, also through the pauses between retries and
 * polls. Calls on one handle must not overlap; separate handles share nothing.
 *
 * Ownership: the caller owns every record and buffer it passes in, and the port. The library owns
 * the handle (released by Finalize) and the texts whose addresses GetPrinterInformation hands out;
 * those stay valid until the next GetPrinterInformation, GetPrinterName or GetFirmVer on the same
 * handle passes its argument tests, or until Finalize.
 *
 * Calling convention: __stdcall on 32-bit Windows (PRNINFO_CALL), for the exports and for the
 * progress callback and the port's name function alike. The DLL exports plain names with fixed
 * ordinals (2 to 31, listed below).
 */
#ifndef PRNINFO_H
#define PRNINFO_H

#include <stdint.h>

#include "prninfo_port.h"
#include "result_codes.h"

#if defined(_WIN32)
#if defined(PRNINFO_BUILDING)
#define PRNINFO_API
#else
#define PRNINFO_API __declspec(dllimport)
#endif
#elif defined(PRNINFO_BUILDING) && defined(__GNUC__)
#define PRNINFO_API __attribute__((visibility("default")))
#else
#define PRNINFO_API
#endif

#if defined(__cplusplus)
#define PRNINFO_NOEXCEPT noexcept
extern "C" {
#else
#define PRNINFO_NOEXCEPT
#endif

/* Opaque; null is never a valid handle. */
typedef struct PrnInfoHandleTag* PrnInfoHandle;

/* Receives a percentage, 0 to 100, and the value given to RegisterCallback. */
typedef void(PRNINFO_CALL* ProgressCallback)(int32_t percent, void* value);

/* Request bits of PrinterInformationRecord.nRequestFlags. */
#define PIF_SERIAL_NUMBER 0x00000001u
#define PIF_PRINTER_NAME 0x00000002u
#define PIF_MAKER_NAME 0x00000004u
#define PIF_FIRMWARE_VERSION 0x00000008u
#define PIF_ADDITIONAL_FONTS 0x00000010u
#define PIF_STATUS_FLAGS_8 0x00000100u
#define PIF_STATUS_FLAGS_9 0x00000200u
#define PIF_STATUS_FLAGS_12 0x00001000u
#define PIF_DIP_SWITCH 0x00010000u
#define PIF_NUMERIC_INFO 0x00020000u
#define PIF_FLAG_PAIR 0x00100000u
#define PIF_SINGLE_FLAG 0x00200000u
#define PIF_STATUS_FLAG_4 0x00400000u
#define PIF_PAPER_INFO 0x00800000u

/* Filled by GetPrinterInformation. nRequestFlags is read, every other field only written. */
typedef struct PrinterInformationRecord {
    const char* pszSerialNumber; /* written at the end of every successful request */
    const char* pszPrinterName;  /* likewise; each null unless its bit was requested */
    const char* pszMakerName;
    const char* pszFirmwareVersion;
    const char* pszAdditionalFonts;
    uint16_t nDipSwitch1; /* PIF_DIP_SWITCH */
    uint16_t nDipSwitch2;
    uint32_t nRequestFlags;
    uint32_t nStatusFlag1; /* any of the PIF_STATUS_FLAGS_* bits */
    uint32_t nStatusFlag2;
    uint32_t nStatusFlag3;
    int32_t nNumericInfo; /* written at the end of every successful request */
    uint32_t nPairFlag1;  /* PIF_FLAG_PAIR */
    uint32_t nSingleFlag; /* PIF_SINGLE_FLAG */
    uint32_t nSingleFlagCopy;
    uint32_t nStatusFlag4; /* PIF_STATUS_FLAG_4 */
    int32_t nPaperWidth;   /* PIF_PAPER_INFO: 58 or 80 */
    int32_t nResolution;   /* 203 or 180 */
    uint32_t nPairFlag2;   /* PIF_FLAG_PAIR */
} PrinterInformationRecord;

/* Request bits of MaintenanceCounterRecord.nRequestFlags, processed in this order. */
#define MCF_MACHINE_LINE_FEED 0x00000001u
#define MCF_LINE_FEED 0x00000002u
#define MCF_AUTO_CUT 0x00000004u
#define MCF_HEAD_ENERGIZATION 0x00000008u
#define MCF_PRODUCT_ACTIVE_TIME 0x00000010u
#define MCF_FRONT_SLIP_CHAR 0x00010000u
#define MCF_BACK_SLIP_CHAR 0x00020000u
#define MCF_READ_MICR 0x00100000u
#define MCF_ASF 0x01000000u
#define MCF_CHECK_SCAN 0x02000000u
#define MCF_CARD_SCAN 0x04000000u
#define MCF_READ_MICR_ORVIK 0x08000000u

/* Filled by GetMaintenanceCounterValue: only the fields of the requested counters are written. */
typedef struct MaintenanceCounterRecord {
    uint32_t nMachineLineFeed;
    uint32_t nLineFeed;
    uint32_t nAutoCut;
    uint32_t nHeadEnergization;
    uint32_t nProductActiveTime;
    uint32_t nFrontSlipChar;
    uint32_t nBackSlipChar;
    uint32_t nReadMicr;
    uint32_t nASF;
    uint32_t nCheckScan;
    uint32_t nCardScan;
    uint32_t nMachineLineFeedCumulative;
    uint32_t nLineFeedCumulative;
    uint32_t nAutoCutCumulative;
    uint32_t nHeadEnergizationCumulative;
    uint32_t nProductActiveTimeCumulative;
    uint32_t nRequestFlags; /* read, never written */
    uint32_t nFrontSlipCharCumulative;
    uint32_t nBackSlipCharCumulative;
    uint32_t nReadMicrCumulative;
    uint32_t nASFCumulative;
    uint32_t nCheckScanCumulative;
    uint32_t nCardScanCumulative;
} MaintenanceCounterRecord;

/* Ordinal 2. Wraps the port (not tested, not owned) in a new handle; null when out of memory. */
PRNINFO_API PrnInfoHandle PRNINFO_CALL Initialize(CDevicePort* port) PRNINFO_NOEXCEPT;
/* 3. Destroys *handle and stores null in it; no effect for a null address or a null handle. */
PRNINFO_API void PRNINFO_CALL Finalize(PrnInfoHandle* handle) PRNINFO_NOEXCEPT;
/* 4. Replaces the progress callback; callback and value must be non-null. */
PRNINFO_API int32_t PRNINFO_CALL RegisterCallback(PrnInfoHandle handle, ProgressCallback callback,
                                                  void* value) PRNINFO_NOEXCEPT;
/* 5. Clears the progress callback. */
PRNINFO_API int32_t PRNINFO_CALL UnregisterCallback(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
/* 6. Runs the steps whose bits are set in record->nRequestFlags; reports progress. */
PRNINFO_API int32_t PRNINFO_CALL GetPrinterInformation(PrnInfoHandle handle,
                                                       PrinterInformationRecord* record,
                                                       int32_t dipSwitchSelector) PRNINFO_NOEXCEPT;
/* 7-10. Counter resets; success means the six command bytes were written. */
PRNINFO_API int32_t PRNINFO_CALL ResetLineFeedCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL ResetAutoCutCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL ResetHeadEnergizationCounter(PrnInfoHandle handle)
    PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL ResetProductActiveTimeCounter(PrnInfoHandle handle)
    PRNINFO_NOEXCEPT;
/* 11-14. Current counter values. */
PRNINFO_API int32_t PRNINFO_CALL GetLineFeedCounter(PrnInfoHandle handle,
                                                    uint32_t* value) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL GetAutoCutCounter(PrnInfoHandle handle,
                                                   uint32_t* value) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL GetHeadEnergizationCounter(PrnInfoHandle handle,
                                                            uint32_t* value) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL GetProductActiveTimeCounter(PrnInfoHandle handle,
                                                             uint32_t* value) PRNINFO_NOEXCEPT;
/* 15. Reads the counter pairs whose bits are set in record->nRequestFlags; reports progress. */
PRNINFO_API int32_t PRNINFO_CALL
GetMaintenanceCounterValue(PrnInfoHandle handle, MaintenanceCounterRecord* record) PRNINFO_NOEXCEPT;
/* 16. Copies the port's printer name and its terminator into buffer; reports progress. */
PRNINFO_API int32_t PRNINFO_CALL GetPrinterName(PrnInfoHandle handle, char* buffer,
                                                int32_t size) PRNINFO_NOEXCEPT;
/* 17-18. */
PRNINFO_API int32_t PRNINFO_CALL ResetMachineLineFeedCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL GetMachineLineFeedCounter(PrnInfoHandle handle,
                                                           uint32_t* value) PRNINFO_NOEXCEPT;
/* 19. Both DIP-switch words; selector 0 and non-zero ask with different commands. */
PRNINFO_API int32_t PRNINFO_CALL GetDipSwitchValue(PrnInfoHandle handle, uint16_t* first,
                                                   uint16_t* second,
                                                   int32_t selector) PRNINFO_NOEXCEPT;
/* 20-22. */
PRNINFO_API int32_t PRNINFO_CALL ResetFrontSlipCharCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL ResetBackSlipCharCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL ResetReadMicrCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
/* 23. The printer's numeric identifier; reports progress. */
PRNINFO_API int32_t PRNINFO_CALL GetDeviceID(PrnInfoHandle handle,
                                             int32_t* deviceId) PRNINFO_NOEXCEPT;
/* 24-27. */
PRNINFO_API int32_t PRNINFO_CALL ResetReadMicrCounterOrvik(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL ResetASFCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL ResetCheckScanCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
PRNINFO_API int32_t PRNINFO_CALL ResetCardScanCounter(PrnInfoHandle handle) PRNINFO_NOEXCEPT;
/* 28. Asks the printer for its firmware version and copies it with its terminator. */
PRNINFO_API int32_t PRNINFO_CALL GetFirmVer(PrnInfoHandle handle, char* buffer,
                                            int32_t size) PRNINFO_NOEXCEPT;
/* 29. Any information query by its selector byte. *length (when non-null) receives the data's
 * length before the buffer is tested, so a host may ask with a null buffer first. No terminator. */
PRNINFO_API int32_t PRNINFO_CALL GetPrinterInfo(PrnInfoHandle handle, uint32_t selector,
                                                uint8_t* buffer, uint32_t bufferSize,
                                                uint32_t* length) PRNINFO_NOEXCEPT;
/* 30. Any counter by number (low 16 bits); cumulative when the flag's low byte is 1. */
PRNINFO_API int32_t PRNINFO_CALL GetMaintenanceCounter(PrnInfoHandle handle, uint32_t number,
                                                       uint32_t cumulative,
                                                       uint32_t* value) PRNINFO_NOEXCEPT;
/* 31. Resets any counter by number (low 16 bits). */
PRNINFO_API int32_t PRNINFO_CALL ResetMaintenanceCounter(PrnInfoHandle handle,
                                                         uint32_t number) PRNINFO_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* PRNINFO_H */
