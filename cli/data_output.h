// SPDX-License-Identifier: Apache-2.0
// Where a command's data goes: to stdout as it comes, or with --output FILE gathered and put in
// FILE whole when the command is done.
#ifndef PRNINFO_CLI_DATA_OUTPUT_H
#define PRNINFO_CLI_DATA_OUTPUT_H

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "transport/result.h"

namespace prninfo::cli {

class DataOutput {
public:
    // path empty: stdout. Fails when path cannot be replaced, checked now, before any device is
    // asked.
    static Result<std::shared_ptr<DataOutput>> Open(const std::string& path);

    std::ostream& Stream();
    // Puts what was written in the file whole, or flushes stdout.
    Result<void> Finish();

private:
    explicit DataOutput(std::string path) : m_path(std::move(path)) {}

    std::string m_path;
    std::ostringstream m_gathered;
};

}  // namespace prninfo::cli

#endif
