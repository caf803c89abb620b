/*
 * Claims the port for this socket alone, so that another socket's bind() there fails.
 */
#include <winsock2.h>

#include "exclusive_port.h"

namespace prninfo::cli {

void KeepPortExclusive(intptr_t socket) {
    BOOL on = TRUE;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace prninfo::cli
