// SPDX-License-Identifier: Apache-2.0
#include "lock_recorder.h"

#include <atomic>
#include <cstring>

#include "event_log.h"
#include "platform/lock.h"

namespace {

// Kept in the lock's own storage, which nothing else reads in this build.
struct RecordedLock {
    // A lock whose mark is neither of the two constants below, such as storage that never went
    // through InitializeLock, counts as not initialised.
    uint32_t mark;
    uint32_t held;
};
static_assert(sizeof(RecordedLock) <= sizeof(PlatformLock), "the record must fit in the lock");

constexpr uint32_t kInitialised = 0x4C6F636Bu;
constexpr uint32_t kDeleted = 0x44656164u;

thread_local LockRecording* t_recording = nullptr;
std::atomic<int64_t> g_live{0};

// Copying the bytes out and back avoids reading a PlatformLock through a pointer to another type.
RecordedLock Load(const PlatformLock* lock) {
    RecordedLock state;
    std::memcpy(&state, lock, sizeof state);
    return state;
}

void Store(PlatformLock* lock, RecordedLock state) {
    std::memcpy(lock, &state, sizeof state);
}

// A line needs both a recording on this thread and an active log; the misuse lines below need only
// the log.
void Record(const char* event) {
    EventLog* log = EventLog::Active();
    if (t_recording == nullptr || log == nullptr) return;
    std::string line = std::string("Lock ") + event;
    const std::string view = t_recording->Observe();
    if (!view.empty()) line += ": " + view;
    log->Add(std::move(line));
}

void Misuse(const char* event, const char* what) {
    if (EventLog* log = EventLog::Active()) log->Add(std::string("Lock ") + event + " ! " + what);
}

}  // namespace

LockRecording::LockRecording(std::function<std::string()> observer)
    : m_observer(std::move(observer)), m_previous(t_recording) {
    // Recordings nest: the newest one observes, and its destructor brings back the one before, so
    // they must end in reverse order of their making.
    t_recording = this;
}

LockRecording::~LockRecording() {
    t_recording = m_previous;
}

LockRecording* LockRecording::Active() {
    return t_recording;
}

int64_t LiveLocks() {
    return g_live.load();
}

void InitializeLock(PlatformLock* lock) {
    Store(lock, {kInitialised, 0});
    ++g_live;
    Record("init");
}

void EnterLock(PlatformLock* lock) {
    RecordedLock state = Load(lock);
    if (state.mark != kInitialised) return Misuse("enter", "not initialised");
    // Nothing here blocks. A second enter is logged and leaves the lock held, so one leave still
    // releases it.
    if (state.held != 0) return Misuse("enter", "held");
    state.held = 1;
    Store(lock, state);
    Record("enter");
}

void LeaveLock(PlatformLock* lock) {
    RecordedLock state = Load(lock);
    if (state.mark != kInitialised || state.held == 0) return Misuse("leave", "not held");
    state.held = 0;
    Store(lock, state);
    Record("leave");
}

void DeleteLock(PlatformLock* lock) {
    const RecordedLock state = Load(lock);
    if (state.mark != kInitialised) return Misuse("delete", "not initialised");
    // Unlike the check above, this one doesn't return: the lock is still deleted and leaves the
    // live count.
    if (state.held != 0) Misuse("delete", "held");
    // The new mark makes a second delete a misuse, so g_live drops once per initialisation.
    Store(lock, {kDeleted, 0});
    --g_live;
    Record("delete");
}
