// SPDX-License-Identifier: Apache-2.0
#include "printer_info_engine.h"

#include <initializer_list>

// Frees the cached identity texts and nulls their pointers, on destruction and before a query that
// fills them anew.
CPrinterInfoEngine::~CPrinterInfoEngine() {
    ReleaseInfoCache();
}

void CPrinterInfoEngine::ReleaseInfoCache() {
    for (char** text : {&m_pszSerialNumber, &m_pszPrinterName, &m_pszMakerName,
                        &m_pszFirmwareVersion, &m_pszAdditionalFonts}) {
        delete[] * text;
        *text = nullptr;
    }
}
