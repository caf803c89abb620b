// SPDX-License-Identifier: Apache-2.0
// What a port learns of its device's answers, on a clock of the test's own: the waits grow with
// the answers seen and stay within their bounds, which a test over a real link could show only
// by waiting for seconds a case.
#include "answer_timing.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace std::chrono_literals;
using prninfo::transport::AnswerTiming;
using Clock = AnswerTiming::Clock;

namespace {

const AnswerTiming::Limits kLimits = {100ms, 20ms, 2000ms};  // wait=, gap=, timeout=
const Clock::time_point kStart = Clock::time_point{} + 1h;
const uint8_t kBlock[] = {0x5F, 0x31, 0x00};
// Together with kBlockEnd this makes a block cut in two: the closing 0x00 comes only with the
// second part.
const uint8_t kBlockBegun[] = {0x5F, 0x31};
const uint8_t kBlockEnd[] = {0x32, 0x00};

// A command at `at` answered `after` later with a whole block.
void Answer(AnswerTiming& timing, Clock::time_point at, Clock::duration after) {
    // Settles the command before, then sends and answers this one, the order the tests below keep
    // too.
    timing.Settled();
    timing.CommandSent(at);
    // The two times are those of the first and the last byte, equal here because the block comes
    // at once.
    timing.Received(kBlock, sizeof kBlock, at + after, at + after, false);
}

void Answers(AnswerTiming& timing, int count, Clock::duration each) {
    // Commands go out 10 s apart, so each answer arrives well before the next command.
    for (int i = 0; i < count; ++i) Answer(timing, kStart + i * 10s, each);
}

struct WaitCase {
    const char* what;
    std::function<void(AnswerTiming&)> before;
    Clock::duration firstByteWait;  // of the next command
    Clock::duration horizon;
};

// From three answers on, the slowest sets both waits: twice its time for the first byte, held
// between wait= and timeout=, and ten times its time for the horizon, held between 300 ms and
// timeout=. At 80 ms that gives 160 and 800 ms; at 250 ms it gives 500 ms, and 2500 ms cut to
// 2000.
TEST(AnswerTiming, TheWaitsFollowTheAnswersWithinTheirBounds) {
    const WaitCase cases[] = {
        {"nothing seen yet: wait=, and timeout= as the horizon", [](AnswerTiming&) {}, 100ms,
         2000ms},
        {"two answers are too few to go by", [](AnswerTiming& t) { Answers(t, 2, 5ms); }, 100ms,
         2000ms},
        {"three fast answers: wait= and the shortest horizon",
         [](AnswerTiming& t) { Answers(t, 3, 5ms); }, 100ms, 300ms},
        {"answers in 80 ms: twice and ten times that", [](AnswerTiming& t) { Answers(t, 3, 80ms); },
         160ms, 800ms},
        {"answers in 250 ms: the horizon stops at timeout=",
         [](AnswerTiming& t) { Answers(t, 3, 250ms); }, 500ms, 2000ms},
        {"one answer of 5 s: neither wait goes past timeout=",
         [](AnswerTiming& t) {
             Answers(t, 2, 5ms);
             // The third answer, so there are now enough to go by, and the slowest one counts: 10
             // s and 50 s are both cut to 2000 ms.
             Answer(t, kStart + 1min, 5s);
         },
         2000ms, 2000ms},
        {"a reply that came after the library gave up teaches as much",
         [](AnswerTiming& t) {
             Answers(t, 3, 5ms);
             t.CommandSent(kStart + 1min);
             t.NothingCame();
             // Timed from its command, the late reply took 400 ms: twice that is 800 ms, and ten
             // times is cut to 2000 ms.
             t.StaleCame(kBlock, sizeof kBlock, kStart + 1min + 400ms, true);
         },
         800ms, 2000ms},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerTiming timing(kLimits);
        c.before(timing);
        timing.Settled();
        // Later than every time the cases use, so the clock never runs backwards.
        const Clock::time_point sent = kStart + 1h;
        timing.CommandSent(sent);
        EXPECT_TRUE(timing.ReplyDue());
        EXPECT_EQ(timing.FirstByteBy() - sent, c.firstByteWait);
        EXPECT_EQ(timing.Horizon(), c.horizon);
    }
}

struct StaleCase {
    const char* what;
    std::function<void(AnswerTiming&, Clock::time_point sent)> after;
    Clock::duration staleFor;  // from the command; zero: only what is there already
};

TEST(AnswerTiming, WhatIsDroppedBeforeTheNextCommand) {
    const StaleCase cases[] = {
        {"a whole reply: nothing to wait for",
         [](AnswerTiming& t, Clock::time_point sent) {
             t.Received(kBlock, sizeof kBlock, sent + 5ms, sent + 5ms, false);
         },
         0ms},
        {"a reply that did not come: until its horizon",
         [](AnswerTiming& t, Clock::time_point) { t.NothingCame(); }, 300ms},
        {"a command no one read after (a reset): nothing to wait for",
         [](AnswerTiming&, Clock::time_point) {}, 0ms},
        {"a block begun and not closed: the horizon after its last byte",
         [](AnswerTiming& t, Clock::time_point sent) {
             // The horizon runs from the last byte, not the first: 7 ms + 300 ms = 307 ms.
             t.Received(kBlockBegun, sizeof kBlockBegun, sent + 5ms, sent + 7ms, false);
         },
         307ms},
        {"a gather stopped at its buffer: the same",
         [](AnswerTiming& t, Clock::time_point sent) {
             const uint8_t junk[] = {0x41, 0x41};
             // The final true says the gather stopped at its buffer, so more may follow: 5 ms +
             // 300 ms = 305 ms.
             t.Received(junk, sizeof junk, sent + 5ms, sent + 5ms, true);
         },
         305ms},
        {"the late reply came and closed: no more",
         [](AnswerTiming& t, Clock::time_point sent) {
             t.NothingCame();
             t.StaleCame(kBlock, sizeof kBlock, sent + 250ms, true);
         },
         0ms},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerTiming timing(kLimits);
        // Three answers of 5 ms put the horizon at its shortest, 300 ms, which the expected times
        // above are built on.
        Answers(timing, 3, 5ms);
        timing.Settled();
        const Clock::time_point sent = kStart + 1h;
        timing.CommandSent(sent);
        c.after(timing, sent);
        if (c.staleFor == 0ms) {
            // With nothing to wait for, any time up to the sending will do, so the exact value is
            // left open.
            EXPECT_LE(timing.StaleUntil(), sent);
        } else {
            EXPECT_EQ(timing.StaleUntil() - sent, c.staleFor);
        }
    }
}

// The gap becomes twice the pause seen inside a block, held between gap= and one second: 10 ms
// gives 20, 80 ms gives 160, and 5000 ms is cut to 1000.
TEST(AnswerTiming, TheGapWidensToTheDevicesPausesAndNoFurther) {
    const std::pair<Clock::duration, Clock::duration> pauses[] = {
        {10ms, 20ms},      // within the gap: the gap stays
        {80ms, 160ms},     // twice the pause
        {5000ms, 1000ms},  // never past a second
    };
    for (const auto& [pause, gap] : pauses) {
        AnswerTiming timing(kLimits);
        timing.CommandSent(kStart);
        // The block stays open, so the bytes that come later continue it and the time between is a
        // pause of the device.
        timing.Received(kBlockBegun, sizeof kBlockBegun, kStart + 5ms, kStart + 5ms, false);
        // Found waiting when the port came back to it: says nothing of the pause.
        AnswerTiming unwatched = timing;
        unwatched.StaleCame(kBlockEnd, sizeof kBlockEnd, kStart + 5ms + pause, false);
        EXPECT_EQ(unwatched.Gap(), 20ms);
        // Same bytes and time as for the copy; only the last argument differs, saying that the
        // port was watching when they came.
        timing.StaleCame(kBlockEnd, sizeof kBlockEnd, kStart + 5ms + pause, true);
        EXPECT_EQ(timing.Gap(), gap) << "after a pause of " << pause.count() << " ns";
    }
}

}  // namespace
