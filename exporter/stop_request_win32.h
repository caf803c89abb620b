// SPDX-License-Identifier: Apache-2.0
// What stops the exporter on Windows, where there are no signals: the console's Ctrl+C or
// Ctrl+Break, its window closing, or the service manager's stop request. StopSignals waits for
// the first of them.
#ifndef PRNINFO_EXPORTER_STOP_REQUEST_WIN32_H
#define PRNINFO_EXPORTER_STOP_REQUEST_WIN32_H

namespace prninfo::cli {

// cause names it in the log ("Ctrl+C", "service stop"); the first cause is kept. Safe from any
// thread, a console handler and a service's control handler among them.
void RequestStop(const char* cause);

// Blocks until RequestStop; returns its cause.
const char* WaitForStopRequest();

}  // namespace prninfo::cli

#endif
