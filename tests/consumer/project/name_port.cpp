// SPDX-License-Identifier: Apache-2.0
// The C++ side of the consumer: the header by its bare name, through the package's include path,
// and a port of the consumer's own whose name the library reads.
#include "name_port.h"

#include <prninfo.h>

namespace {

const char kName[] = "Consumer Printer";

uint32_t PRNINFO_CALL GiveName(uint16_t* buffer) {
    for (unsigned i = 0; i < sizeof kName; ++i) buffer[i] = static_cast<uint8_t>(kName[i]);
    return PORT_OK;
}

// Only the name is asked for: the byte slots refuse.
class NamePort : public CDevicePort {
public:
    NamePort() {
        m_hNameProvider = 1;
        m_pfnGetPrinterName = GiveName;
    }
    uint32_t Read(uint8_t*, uint32_t, uint32_t*, uint32_t) override { return PORT_ERR_OFFLINE; }
    uint32_t Write(const uint8_t*, uint32_t, uint32_t*, uint32_t) override {
        return PORT_ERR_OFFLINE;
    }
    uint32_t CheckStatus() override { return PORT_OK; }
    uint32_t BeginExchange() override { return PORT_OK; }
    uint32_t EndExchange() override { return PORT_OK; }
    uint32_t PurgeInput() override { return PORT_OK; }
};

}  // namespace

extern "C" const char* ConsumerPrinterName(void) {
    return kName;
}

extern "C" int32_t ReadNameThroughLibrary(char* buffer, int32_t size) {
    NamePort port;
    PrnInfoHandle handle = Initialize(&port);
    if (handle == nullptr) return RC_ERR_MEMORY;
    int32_t result = GetPrinterName(handle, buffer, size);
    Finalize(&handle);
    return result;
}
