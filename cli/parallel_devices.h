// SPDX-License-Identifier: Apache-2.0
// Several devices at once, one thread each (at most `jobs` at a time), results handed over in
// the order the devices were given.
#ifndef PRNINFO_CLI_PARALLEL_DEVICES_H
#define PRNINFO_CLI_PARALLEL_DEVICES_H

#include <cstddef>
#include <functional>

namespace prninfo::cli {

// Runs work(i) for i in [0, count) on up to `jobs` threads. done(i) runs on the calling thread,
// in index order, as soon as work(i) and every earlier one have finished. work must not throw
// (what escapes it is caught and reported to failed(i, what) instead).
void ForEachDevice(size_t count, size_t jobs, const std::function<void(size_t)>& work,
                   const std::function<void(size_t)>& done,
                   const std::function<void(size_t, const char* what)>& failed);

}  // namespace prninfo::cli

#endif
