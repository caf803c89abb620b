// SPDX-License-Identifier: Apache-2.0
// The operating system's error codes (errno; GetLastError and WSAGetLastError on Windows) as link
// events, and as text for messages.
#ifndef PRNINFO_TRANSPORT_SYSTEM_ERROR_H
#define PRNINFO_TRANSPORT_SYSTEM_ERROR_H

#include <string>

#include "link_status.h"

namespace prninfo::transport {

LinkEvent EventOfSystemError(int code);
std::string SystemErrorText(int code);
int LastSystemError();  // errno, or GetLastError() on Windows
int LastSocketError();  // errno, or WSAGetLastError() on Windows

}  // namespace prninfo::transport

#endif
