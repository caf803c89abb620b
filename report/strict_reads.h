// SPDX-License-Identifier: Apache-2.0
// Reads whose values the library takes from replies it reads leniently, checked so that a tool
// reports a value only when the device's reply held it: otherwise the read fails, with the
// library's code for a reply not of the expected form (RC_ERR_RESPONSE).
#ifndef PRNINFO_REPORT_STRICT_READS_H
#define PRNINFO_REPORT_STRICT_READS_H

#include <cstdint>

#include "device_session.h"

namespace prninfo::cli {

// The number of the information record's number step, asked again by its selector: that step
// gives 0 for a reply it could not read, so a 0 from it says nothing by itself.
int32_t ReadNumberInfo(DeviceSession& session, int32_t* number);

// Any counter by its number, its current or cumulative value, the reply checked digit by digit.
int32_t ReadDirectCounter(DeviceSession& session, uint32_t number, bool cumulative,
                          uint32_t* value);

// The device ID, its reply checked whole: one byte and nothing else, or the number that the
// byte 1 asks for, in a reply of its own form. Junk that came with the byte fails the read.
int32_t ReadDeviceIdChecked(DeviceSession& session, int32_t* id);

}  // namespace prninfo::cli

#endif
