// The port's name function takes no context, so each port that offers a name gets a function of
// its own from a fixed pool. When the pool is used up, a shared function answers with the name of
// the port this thread used last.
#ifndef PRNINFO_SIM_PRINTER_NAME_SLOT_H
#define PRNINFO_SIM_PRINTER_NAME_SLOT_H

#include <string>

#include "prninfo_port.h"

namespace prninfo::sim {

class PrinterNameSlot {
public:
    explicit PrinterNameSlot(std::string name);
    ~PrinterNameSlot();
    PrinterNameSlot(const PrinterNameSlot&) = delete;
    PrinterNameSlot& operator=(const PrinterNameSlot&) = delete;

    PrinterNameFunction Function() const { return m_function; }
    // Marks this slot's name as the one the shared function gives on this thread.
    void BindToThisThread() const;
    const std::string& Name() const { return m_name; }

    static constexpr int kPoolSize = 128;

private:
    std::string m_name;
    int m_index = -1;  // -1: the shared function
    PrinterNameFunction m_function = nullptr;
};

// Writes `name` into the 260-character buffer, one byte per character, 0-terminated.
void FillPrinterName(const std::string& name, uint16_t* buffer);

}  // namespace prninfo::sim

#endif
