// A listening socket that no other program may share or take over: a second exporter on the same
// port fails to start instead of splitting the connections with the first.
#ifndef PRNINFO_EXPORTER_EXCLUSIVE_PORT_H
#define PRNINFO_EXPORTER_EXCLUSIVE_PORT_H

#include <cstdint>

namespace prninfo::cli {

// Before bind(): SO_REUSEADDR on POSIX (a restart may bind at once; not SO_REUSEPORT, which would
// share the port), SO_EXCLUSIVEADDRUSE on Windows (whose SO_REUSEADDR lets others take it).
void KeepPortExclusive(intptr_t socket);

}  // namespace prninfo::cli

#endif
