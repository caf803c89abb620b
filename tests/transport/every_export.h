// SPDX-License-Identifier: Apache-2.0
// Every export of the library that talks to a port, in one fixed order, each result written as a
// line ("GetLineFeedCounter 1 4711"), so two runs over different links can be compared.
#ifndef PRNINFO_TEST_EVERY_EXPORT_H
#define PRNINFO_TEST_EVERY_EXPORT_H

#include <string>
#include <vector>

#include "prninfo_port.h"

std::vector<std::string> RunEveryExport(CDevicePort* port);

// The information record with every part, the device ID and a counter: each step of the library's
// waits (one read after a pause, sixteen reads, fifty-one), in a few seconds against a slow device.
std::vector<std::string> RunInformationExports(CDevicePort* port);

#endif
