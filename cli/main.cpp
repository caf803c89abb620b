// SPDX-License-Identifier: Apache-2.0
#include "command_line.h"

// The process exits with whatever status RunCommandLine returns for its arguments.
int main(int argc, char** argv) {
    return prninfo::cli::RunCommandLine(argc, argv);
}
