// Every export of the library that talks to a port, in one fixed order, each result written as a
// line ("GetLineFeedCounter 1 4711"), so two runs over different links can be compared.
#ifndef PRNINFO_TEST_EVERY_EXPORT_H
#define PRNINFO_TEST_EVERY_EXPORT_H

#include <string>
#include <vector>

#include "prninfo_port.h"

std::vector<std::string> RunEveryExport(CDevicePort* port);

#endif
