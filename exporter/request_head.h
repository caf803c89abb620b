// SPDX-License-Identifier: Apache-2.0
// A request's head as the exporter takes it: read within a size and a time, then made the only
// request of its connection, with what could make a small request cost a large answer (Range)
// or a wait (Expect) taken out.
#ifndef PRNINFO_EXPORTER_REQUEST_HEAD_H
#define PRNINFO_EXPORTER_REQUEST_HEAD_H

#include <atomic>
#include <chrono>
#include <string>

#include "client_connection.h"

namespace prninfo::cli {

enum class HeadRead { kWhole, kTooLarge, kTooSlow, kGone };

// Reads until the blank line that ends the head, into `head` (what follows it is dropped).
HeadRead ReadHead(ClientConnection& connection, size_t max_head,
                  ClientConnection::Clock::time_point until, std::string& head);

enum class HeadCheck { kSound, kHasBody };

// The head as it is processed: without Connection, Keep-Alive, Range, If-Range and Expect, with
// Content-Length: 0 and Connection: close; without Accept-Encoding too, as the exporter
// compresses its answers itself (*accepts_gzip says whether the client takes gzip). kHasBody
// when the request has a body, which the exporter never takes.
HeadCheck SoundHead(const std::string& head, std::string& sound, bool* accepts_gzip);

}  // namespace prninfo::cli

#endif
