// SPDX-License-Identifier: Apache-2.0
// The records are filled in place in the host's memory: their layout is part of the interface.
#include <cstddef>

#include "prninfo.h"

namespace {
// Checks at compile time that both records keep the field offsets and sizes that hosts rely on,
// and produces no code that runs. Offsets in the first record are written in terms of the pointer
// size because it starts with five pointers: its DIP words begin at byte 20 with 4-byte pointers
// and at byte 40 with 8-byte ones.
constexpr size_t P = sizeof(void*);
}

static_assert(offsetof(PrinterInformationRecord, pszAdditionalFonts) == 4 * P, "pointers first");
static_assert(offsetof(PrinterInformationRecord, nDipSwitch1) == 5 * P, "DIP words");
static_assert(offsetof(PrinterInformationRecord, nDipSwitch2) == 5 * P + 2, "DIP words");
static_assert(offsetof(PrinterInformationRecord, nRequestFlags) == 5 * P + 4, "request word");
static_assert(offsetof(PrinterInformationRecord, nStatusFlag1) == 5 * P + 8, "status flags");
static_assert(offsetof(PrinterInformationRecord, nNumericInfo) == 5 * P + 20, "number");
static_assert(offsetof(PrinterInformationRecord, nPairFlag1) == 5 * P + 24, "pair flag");
static_assert(offsetof(PrinterInformationRecord, nSingleFlagCopy) == 5 * P + 32, "flag copy");
static_assert(offsetof(PrinterInformationRecord, nStatusFlag4) == 5 * P + 36, "status flag 4");
static_assert(offsetof(PrinterInformationRecord, nPaperWidth) == 5 * P + 40, "paper");
static_assert(offsetof(PrinterInformationRecord, nPairFlag2) == 5 * P + 48, "second pair flag");
// The fields end at 5 * P + 52. That is 72 with 4-byte pointers, but 92 with 8-byte ones, which
// alignment pads to 96.
static_assert(sizeof(PrinterInformationRecord) == (P == 4 ? 72 : 96), "record size");

static_assert(offsetof(MaintenanceCounterRecord, nCardScan) == 10 * 4, "current values first");
static_assert(offsetof(MaintenanceCounterRecord, nProductActiveTimeCumulative) == 15 * 4, "five");
// The request word sits between the cumulative values, after five of them and before the other
// six.
static_assert(offsetof(MaintenanceCounterRecord, nRequestFlags) == 16 * 4, "request word 17th");
static_assert(offsetof(MaintenanceCounterRecord, nCardScanCumulative) == 22 * 4, "last field");
static_assert(sizeof(MaintenanceCounterRecord) == 92, "23 fields");
