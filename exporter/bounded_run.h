// Runs many independent tasks with no more than a given number at once.
#ifndef PRNINFO_EXPORTER_BOUNDED_RUN_H
#define PRNINFO_EXPORTER_BOUNDED_RUN_H

#include <cstddef>
#include <functional>

namespace prninfo::cli {

// Calls task(0) .. task(count - 1), each once, on at most `limit` threads (the caller's among
// them), and returns when all have returned. task must not throw. When no further thread can be
// started, the threads already running do the rest.
void RunBounded(size_t count, size_t limit, const std::function<void(size_t)>& task);

}  // namespace prninfo::cli

#endif
