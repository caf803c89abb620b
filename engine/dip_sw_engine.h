// SPDX-License-Identifier: Apache-2.0
// A short-lived engine that carries one DIP-switch exchange over a handle's port.
#ifndef PRNINFO_DIP_SW_ENGINE_H
#define PRNINFO_DIP_SW_ENGINE_H

#include "base_engine.h"
#include "command/qel_printer_information.h"

class CDipSWEngine : public CBaseEngine {
public:
    explicit CDipSWEngine(CDevicePort* port) { m_pPort = port; }

    int32_t QueryDipSwitch(uint16_t* first, uint16_t* second, int32_t selector);

    CQelPrinterInformation m_InfoCommands;
};

#endif
