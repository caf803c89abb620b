// SPDX-License-Identifier: Apache-2.0
// Opening a device file for a port: exclusive among our ports (an advisory lock that holds for
// root too), never becoming the controlling terminal, and every refusal said in words.
#ifndef PRNINFO_TRANSPORT_DEVICE_FILE_POSIX_H
#define PRNINFO_TRANSPORT_DEVICE_FILE_POSIX_H

#include <string>

namespace prninfo::transport {

// The descriptor, non-blocking; throws std::runtime_error.
int OpenDeviceFile(const std::string& path);

}  // namespace prninfo::transport

#endif
