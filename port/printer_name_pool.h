// SPDX-License-Identifier: Apache-2.0
// The port's name function takes no context, so a host with many ports at once gives each port that
// offers a name a plain function of its own: one of a fixed pool, held while the port lives and
// given back when it goes. A function answers for the port that holds it and for no other. When
// every function is held, claiming one more throws PrinterNamePoolFull, so a port is refused
// rather than handed another port's name.
//
// For hosts and tools only: the shipped library neither holds nor needs it. Claims may be made
// and released from any thread; a held function may be called while others are claimed.
#ifndef PRNINFO_PRINTER_NAME_POOL_H
#define PRNINFO_PRINTER_NAME_POOL_H

#include <cstddef>
#include <stdexcept>
#include <string>

#include "prninfo_port.h"

namespace prninfo {

// Ports with a name alive at once, in one process.
constexpr size_t kPrinterNameFunctions = 512;

// What a held function asks for the name.
class PrinterNameSource {
public:
    // Leaves a 0-terminated name in buffer (PORT_PRINTER_NAME_CHARS characters) and returns
    // PORT_OK, or returns the port status that fails the name request.
    virtual uint32_t GiveName(uint16_t* buffer) const = 0;

protected:
    ~PrinterNameSource() = default;
};

// Every function of the pool is held. what() says so with the limit.
class PrinterNamePoolFull : public std::runtime_error {
public:
    PrinterNamePoolFull();
};

// One function of the pool, held for as long as the claim lives.
class PrinterNameClaim {
public:
    // source must outlive the claim. Throws PrinterNamePoolFull.
    explicit PrinterNameClaim(const PrinterNameSource* source);
    // From then on the function answers PORT_ERR_NO_NAME until another port claims it.
    ~PrinterNameClaim();
    PrinterNameClaim(const PrinterNameClaim&) = delete;
    PrinterNameClaim& operator=(const PrinterNameClaim&) = delete;

    PrinterNameFunction Function() const;
    // Offers the name through port: sets m_hNameProvider and m_pfnGetPrinterName.
    void Install(CDevicePort* port) const;

private:
    size_t m_index;
};

// A fixed name offered through the pool.
class PrinterNameSlot final : private PrinterNameSource {
public:
    // Throws PrinterNamePoolFull.
    explicit PrinterNameSlot(std::string name);
    PrinterNameSlot(const PrinterNameSlot&) = delete;
    PrinterNameSlot& operator=(const PrinterNameSlot&) = delete;

    PrinterNameFunction Function() const { return m_claim.Function(); }
    void Install(CDevicePort* port) const { m_claim.Install(port); }
    const std::string& Name() const { return m_name; }

private:
    uint32_t GiveName(uint16_t* buffer) const override;

    std::string m_name;
    PrinterNameClaim m_claim;  // after the name: given back before the name goes
};

// The name as the library receives it: one byte a character, cut to fit with its terminator.
void FillPrinterName(const std::string& name, uint16_t* buffer);

}  // namespace prninfo

#endif
