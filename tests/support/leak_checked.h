// SPDX-License-Identifier: Apache-2.0
// A test base that fails the test when the library's allocations or locks outlive it.
#ifndef PRNINFO_TEST_LEAK_CHECKED_H
#define PRNINFO_TEST_LEAK_CHECKED_H

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "lock_recorder.h"

template <typename Base>
class LeakChecked : public Base {
protected:
    void SetUp() override {
        m_liveAtStart = alloc_failure::Live();
        m_locksAtStart = LiveLocks();
    }
    // Derived fixtures release what they hold first, then call this.
    void TearDown() override {
        alloc_failure::Off();
        EXPECT_EQ(alloc_failure::Live(), m_liveAtStart) << "allocations leaked";
        EXPECT_EQ(LiveLocks(), m_locksAtStart) << "locks left undeleted";
    }

private:
    int64_t m_liveAtStart = 0;
    int64_t m_locksAtStart = 0;
};

#endif
