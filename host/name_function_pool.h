// The library calls a port's name function without a context, so each callback port that offers a
// name claims one of a fixed pool of plain functions, each calling back the port that holds it.
#ifndef PRNINFO_HOST_NAME_FUNCTION_POOL_H
#define PRNINFO_HOST_NAME_FUNCTION_POOL_H

#include <cstddef>

#include "prninfo_port.h"

namespace prninfo::host {

// What a pooled function calls.
class NameSource {
public:
    virtual uint32_t GiveName(uint16_t* buffer) const = 0;

protected:
    ~NameSource() = default;
};

constexpr size_t kNameFunctions = 256;

// Holds one function of the pool for as long as it lives.
class NameFunctionClaim {
public:
    // Function() is null when every function of the pool is held.
    explicit NameFunctionClaim(const NameSource* source);
    ~NameFunctionClaim();
    NameFunctionClaim(const NameFunctionClaim&) = delete;
    NameFunctionClaim& operator=(const NameFunctionClaim&) = delete;

    PrinterNameFunction Function() const;

private:
    size_t m_index;
};

}  // namespace prninfo::host

#endif
