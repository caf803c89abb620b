// SPDX-License-Identifier: Apache-2.0
// Replaces the program's operator new and delete so a test can make the N-th non-throwing
// allocation fail and count the non-throwing allocations still alive.
#ifndef PRNINFO_TEST_ALLOC_FAILURE_H
#define PRNINFO_TEST_ALLOC_FAILURE_H

#include <cstdint>

namespace alloc_failure {

// From now on, the n-th non-throwing allocation on this thread returns null (n from 1).
void FailNth(uint64_t n);
// No more injected failures.
void Off();
// Whether the failure asked for by FailNth was injected.
bool Reached();
// Non-throwing allocations made on this thread since the last FailNth or Off.
uint64_t Made();
// Non-throwing allocations not yet released, over the whole program.
int64_t Live();

// Arms a failure for the scope of one call and disarms it after.
class Scope {
public:
    explicit Scope(uint64_t n) { FailNth(n); }
    ~Scope() { Off(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace alloc_failure

#endif
