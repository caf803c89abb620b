// SPDX-License-Identifier: Apache-2.0
// A byte link to a device (socket, terminal, printer device; a handle on Windows), the part of a
// port that differs by transport. Non-blocking underneath: every call returns by its time limit.
#ifndef PRNINFO_TRANSPORT_LINK_H
#define PRNINFO_TRANSPORT_LINK_H

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "link_status.h"

namespace prninfo::transport {

using Clock = std::chrono::steady_clock;

class Link {
public:
    virtual ~Link() = default;

    // Waits until at least one byte is there or until passes, then takes what is there, at most
    // capacity. kOk with *received 0 when nothing came in time; an event on failure.
    virtual LinkEvent Receive(uint8_t* buffer, size_t capacity, size_t* received,
                              Clock::time_point until) = 0;
    // Writes until every byte went or until passes; *sent counts what went, also on failure.
    // kOk when all went, kWritePartial / kWriteStalled when time ran out.
    virtual LinkEvent Send(const uint8_t* bytes, size_t length, size_t* sent,
                           Clock::time_point until) = 0;
    // Drops input that waits to be read; kOk or what ended the link.
    virtual LinkEvent Discard() = 0;
    // kOk while the link works, without waiting.
    virtual LinkEvent State() = 0;
};

}  // namespace prninfo::transport

#endif
