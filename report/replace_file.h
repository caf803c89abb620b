// SPDX-License-Identifier: Apache-2.0
// Puts a file's new content in place whole: written to a new file beside it, flushed to the
// disk, then renamed over it. A reader (a textfile collector) sees the old content or the new,
// never a part, and a failure leaves the old file as it was and no temporary file behind.
#ifndef PRNINFO_REPORT_REPLACE_FILE_H
#define PRNINFO_REPORT_REPLACE_FILE_H

#include <string>

#include "transport/result.h"

namespace prninfo::cli {

// Whether path can be replaced: it is not a directory, link or device, and a file can be made
// in its directory (one is made and removed at once). Fails naming the path and the reason.
Result<void> CheckReplaceable(const std::string& path);

// Fails naming the path and the reason; the old file then stays as it was. A new file gets the
// permissions any new file gets there; on POSIX a replaced one keeps its mode. On Windows a
// reader holding the file open delays the rename by up to two seconds.
Result<void> ReplaceFileContent(const std::string& path, const std::string& content);

}  // namespace prninfo::cli

#endif
