#include "data_output.h"

#include <iostream>

#include "report/replace_file.h"

namespace prninfo::cli {

std::shared_ptr<DataOutput> DataOutput::Open(const std::string& path, std::string* error) {
    if (!path.empty() && !CheckReplaceable(path, error)) return nullptr;
    return std::shared_ptr<DataOutput>(new DataOutput(path));
}

std::ostream& DataOutput::Stream() {
    if (m_path.empty()) return std::cout;
    return m_gathered;
}

bool DataOutput::Finish(std::string* error) {
    if (m_path.empty()) {
        std::cout.flush();
        return true;
    }
    return ReplaceFileContent(m_path, m_gathered.str(), error);
}

}  // namespace prninfo::cli
