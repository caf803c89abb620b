/*
 * Lets a restarted exporter bind while its old connections linger in TIME_WAIT.
 */
#include <sys/socket.h>

#include "exclusive_port.h"

namespace prninfo::cli {

void KeepPortExclusive(intptr_t socket) {
    int on = 1;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

}  // namespace prninfo::cli
