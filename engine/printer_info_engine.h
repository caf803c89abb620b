// SPDX-License-Identifier: Apache-2.0
// The engine behind every handle.
#ifndef PRNINFO_PRINTER_INFO_ENGINE_H
#define PRNINFO_PRINTER_INFO_ENGINE_H

#include "base_engine.h"
#include "command/qel_maintenance_counter.h"
#include "command/qel_printer_information.h"

// Joins the send and receive operations of the base with two command tables and a cache of
// identity texts. Numbers and flags are mostly written straight to the caller's variables, while
// texts land in the cache first and are then copied out or lent as pointers. A reception replaces
// the one reply held in the base, so a reply has to be parsed before the next one is awaited.
struct TableQuery;

class CPrinterInfoEngine : public CBaseEngine {
public:
    CPrinterInfoEngine() = default;
    ~CPrinterInfoEngine() override;

    // Behind the exports; each makes its own argument tests first.
    int32_t QueryPrinterInformation(PrinterInformationRecord* record, int32_t dipSwitchSelector);
    int32_t QueryDipSwitchValue(uint16_t* first, uint16_t* second, int32_t selector);
    int32_t QueryPrinterNameInto(char* buffer, int32_t size);
    int32_t QueryFirmwareVersionInto(char* buffer, int32_t size);
    int32_t QueryDeviceId(int32_t* deviceId);
    int32_t ReadCounter(int32_t commandId, uint32_t* value);
    int32_t ResetCounter(int32_t commandId);
    int32_t QueryCounterRecord(MaintenanceCounterRecord* record);
    int32_t QueryPrinterInfoDirect(uint32_t selector, uint8_t* buffer, uint32_t bufferSize,
                                   uint32_t* length);
    int32_t ReadCounterDirect(uint32_t number, uint32_t cumulative, uint32_t* value);
    int32_t ResetCounterDirect(uint32_t number);

    // The identity-text cache.
    void ReleaseInfoCache();
    int32_t QueryPrinterName();
    // Takes only the command IDs that TextSlot knows; any other gives RC_ERR_NOT_SUPPORTED without
    // sending.
    int32_t QueryInfoText(int32_t commandId);

    // The texts are heap arrays owned by the engine, or null. A pointer lent through a record dies
    // at the next ReleaseInfoCache.
    char* m_pszSerialNumber = nullptr;
    char* m_pszPrinterName = nullptr;
    char* m_pszMakerName = nullptr;
    char* m_pszFirmwareVersion = nullptr;
    char* m_pszAdditionalFonts = nullptr;
    // Untouched by ReleaseInfoCache: it keeps its value until QueryNumericInfo runs again.
    int32_t m_nNumericInfo = 0;
    CQelPrinterInformation m_InfoCommands;
    CQelMaintenanceCounter m_CounterCommands;

private:
    int32_t QueryRecordTexts(const PrinterInformationRecord* record);
    int32_t QueryRecordFlags(PrinterInformationRecord* record);
    int32_t QueryStatusFlags(uint32_t* first, uint32_t* second, uint32_t* third);
    void QueryNumericInfo();
    int32_t QueryFlagPair(uint32_t* first, uint32_t* second);
    int32_t QuerySingleFlag(uint32_t* flag);
    int32_t QueryStatusFlag(uint32_t* flag);
    int32_t QueryPaperInfo(int32_t* paperWidth, int32_t* resolution);
    int32_t QueryDeviceIdNumber(int32_t* deviceId);
    int32_t RunDeviceIdStep(const TableQuery& query);
    char** TextSlot(int32_t commandId);
};

#endif
