// SPDX-License-Identifier: Apache-2.0
#include <iostream>

#include "service.h"

namespace prninfo::cli {

void AddServiceOption(CLI::App&, bool*) {}

// No hooks are passed: in the foreground no service manager needs telling.
int RunServing(bool, const ServeFunction& serve) {
    return serve(std::cout, std::cerr, {});
}

}  // namespace prninfo::cli
