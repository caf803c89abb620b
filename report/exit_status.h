// SPDX-License-Identifier: Apache-2.0
// The tool's exit status: a bit mask, so that one status can say several things and the
// statuses of several devices combine by OR.
#ifndef PRNINFO_REPORT_EXIT_STATUS_H
#define PRNINFO_REPORT_EXIT_STATUS_H

namespace prninfo::cli {

enum ExitBit : int {
    kExitCommandLine = 1,     // the command line could not be understood
    kExitOpenFailed = 2,      // a device could not be opened (bad URI, refused, absent)
    kExitDeviceFailed = 4,    // a command to a device failed, or the device lacks what was asked
    kExitOverLimit = 8,       // a counter is beyond a --warn limit
    kExitNotConfirmed = 16,   // a reset was declined, or refused without --yes off a terminal
    kExitInternalError = 32,  // the tool itself failed (out of memory, ...)
};

}  // namespace prninfo::cli

#endif
