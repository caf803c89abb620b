// SPDX-License-Identifier: Apache-2.0
#include "data_output.h"

#include <iostream>

#include "report/replace_file.h"

namespace prninfo::cli {

// Gathers data for a path in m_gathered and hands it to ReplaceFileContent in Finish, so nothing
// written to Stream reaches the file without that call.
Result<std::shared_ptr<DataOutput>> DataOutput::Open(const std::string& path) {
    if (!path.empty()) {
        Result<void> replaceable = CheckReplaceable(path);
        if (!replaceable) return replaceable.TakeFailure();
    }
    // std::make_shared could not reach the private constructor.
    return std::shared_ptr<DataOutput>(new DataOutput(path));
}

std::ostream& DataOutput::Stream() {
    if (m_path.empty()) return std::cout;
    return m_gathered;
}

Result<void> DataOutput::Finish() {
    if (m_path.empty()) {
        std::cout.flush();
        return {};
    }
    return ReplaceFileContent(m_path, m_gathered.str());
}

}  // namespace prninfo::cli
