// The library's name function takes no context, so each port with a name claims one of a fixed
// pool of plain functions, each reading the name of the port that holds it.
#ifndef PRNINFO_TRANSPORT_PRINTER_NAME_SLOT_H
#define PRNINFO_TRANSPORT_PRINTER_NAME_SLOT_H

#include <cstddef>
#include <string>

#include "prninfo_port.h"

namespace prninfo::transport {

constexpr size_t kPrinterNameSlots = 512;

class PrinterNameSlot {
public:
    // Throws std::runtime_error when every slot is taken.
    explicit PrinterNameSlot(std::string name);
    ~PrinterNameSlot();
    PrinterNameSlot(const PrinterNameSlot&) = delete;
    PrinterNameSlot& operator=(const PrinterNameSlot&) = delete;

    PrinterNameFunction Function() const;
    const std::string& Name() const { return m_name; }

    // Offers the name through port (m_hNameProvider and m_pfnGetPrinterName).
    void Install(CDevicePort* port) const;

private:
    std::string m_name;
    size_t m_index;
};

// The name as the library receives it: one byte a character, cut to fit with the terminator.
void FillNameBuffer(const std::string& name, uint16_t* buffer);

}  // namespace prninfo::transport

#endif
