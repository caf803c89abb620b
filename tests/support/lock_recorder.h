// SPDX-License-Identifier: Apache-2.0
// The unit tests link this recording definition of the platform lock in place of the real one.
//
// While a LockRecording lives on this thread, every lock operation appends a line to the active
// event log, in order with the port calls, pauses and progress reports: "Lock init",
// "Lock enter", "Lock leave", "Lock delete", each followed by ": " and what the recording's
// observer returns, when it returns anything (a view of the state the lock guards, taken at that
// moment). A misuse is logged with "!" whether or not a recording lives: "Lock enter ! not
// initialised", "Lock enter ! held", "Lock leave ! not held", "Lock delete ! not initialised",
// "Lock delete ! held".
#ifndef PRNINFO_TEST_LOCK_RECORDER_H
#define PRNINFO_TEST_LOCK_RECORDER_H

#include <cstdint>
#include <functional>
#include <string>

class LockRecording {
public:
    explicit LockRecording(std::function<std::string()> observer = nullptr);
    ~LockRecording();
    LockRecording(const LockRecording&) = delete;
    LockRecording& operator=(const LockRecording&) = delete;

    // The recording of this thread, or null.
    static LockRecording* Active();
    std::string Observe() const { return m_observer ? m_observer() : std::string(); }

private:
    std::function<std::string()> m_observer;
    LockRecording* m_previous;
};

// Locks initialised and not yet deleted, over the whole program.
int64_t LiveLocks();

#endif
