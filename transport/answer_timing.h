// SPDX-License-Identifier: Apache-2.0
// What a port learns of how its device answers, and the waits it takes from that.
//
// A device answers one command at a time, in order, and nothing in a reply says which command it
// answers: a reply that comes after the library gave up on its command would be read as the reply
// to the next one, a wrong value reported as success. So a port
//  - waits, while a reply is due, for its first byte as long as this device's answers have been
//    taking: twice the slowest answer so far, at least wait=, at most timeout=;
//  - before the next command goes out, drops what is left of an earlier reply: one that did not
//    come is waited for until its horizon (ten times the slowest answer, at least 300 ms and at
//    most timeout=; timeout= itself until the device has answered three times), the rest of one
//    that came cut until the line has been quiet that long or the block closed;
//  - widens its quiet gap when the pieces of a reply came further apart than the gap, so that
//    later replies are gathered whole;
//  - holds a reply equal to the one the command before was given: a device that sends a reply
//    twice has the copy arrive while the next command's reply is due. Another reply within the
//    first-byte wait is the answer, and the copy is dropped. (Two commands with the same answer
//    cost the second one that wait.)
// A slower answer is acceptable; a reply handed to the wrong command is not.
#ifndef PRNINFO_TRANSPORT_ANSWER_TIMING_H
#define PRNINFO_TRANSPORT_ANSWER_TIMING_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace prninfo::transport {

class AnswerTiming {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        Clock::duration wait;     // the shortest first-byte wait
        Clock::duration gap;      // the quiet gap that ends a reply, until a wider one is learned
        Clock::duration longest;  // no learned wait goes beyond it
    };

    // Answers seen before the horizon is taken from them rather than from the limit.
    static constexpr int kAnswersToTrust = 3;
    static constexpr Clock::duration kShortestHorizon = std::chrono::milliseconds(300);

    explicit AnswerTiming(const Limits& limits);

    // A command, or the rest of one, went out at `at`: its reply is due.
    void CommandSent(Clock::time_point at, const uint8_t* bytes = nullptr, size_t count = 0);
    // A read while the reply was due found nothing.
    void NothingCame();
    // A read hands over bytes whose first came at `first` and last at `last`. cutShort: the gather
    // stopped at its buffer or its time limit while more may have been coming.
    void Received(const uint8_t* bytes, size_t count, Clock::time_point first,
                  Clock::time_point last, bool cutShort);
    // Bytes that came before the next command, to be dropped. watched: the port was waiting when
    // they came, so `at` is when they came rather than when they were found.
    void StaleCame(const uint8_t* bytes, size_t count, Clock::time_point at, bool watched);
    // What was stale is gone; the next command may go.
    void Settled();

    bool ReplyDue() const { return m_reply == Reply::kDue; }
    // While the reply is due: until when its first byte is waited for.
    Clock::time_point FirstByteBy() const { return m_sentAt + FirstByteWait(); }
    Clock::duration Gap() const { return m_gap; }
    // Before the next command: until when what arrives is dropped; in the past when only what is
    // already there is.
    Clock::time_point StaleUntil() const;
    // How long after a command its reply may still come, as far as this port knows.
    Clock::duration Horizon() const;
    // How many of these bytes, the first of a reply, are whole blocks found in the reply handed
    // to the command before: a copy of it, sent again. Zero when they begin otherwise, and when
    // the command was the one before again: its copy would be its answer.
    size_t LeadingCopy(const uint8_t* bytes, size_t count) const;

private:
    enum class Reply {
        kSettled,  // nothing is due and nothing of a reply is left
        kDue,      // a command went and no byte of its reply has come
        kRest,     // bytes came and more of the same reply may follow
    };

    Clock::duration FirstByteWait() const;
    Clock::duration Longest() const;
    void Answered(Clock::time_point at);
    // Follows the blocks through the bytes; whether the last one is closed.
    bool FollowBlocks(const uint8_t* bytes, size_t count);

    // The bytes of one command or of what was handed over in answer to it, as many as a reply of
    // these devices has.
    struct KeptReply {
        static constexpr size_t kBytes = 512;
        std::array<uint8_t, kBytes> bytes{};
        size_t length = 0;
        bool whole = true;
        void Add(const uint8_t* more, size_t count);
        bool Holds(const uint8_t* part, size_t count) const;
    };

    Limits m_limits;
    Clock::duration m_gap;
    Clock::duration m_slowest{0};
    int m_answers = 0;
    Reply m_reply = Reply::kSettled;
    bool m_polled = false;     // a read found nothing while the reply was due
    bool m_blockOpen = false;  // a block's first byte came and its closing 00 has not
    Clock::time_point m_sentAt{};
    Clock::time_point m_lastByteAt{};
    KeptReply m_previous;  // handed to the command before the last
    KeptReply m_current;   // handed to the last command so far
    KeptReply m_previousCommand;
    KeptReply m_command;
};

}  // namespace prninfo::transport

#endif
