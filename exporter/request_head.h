// What the request gate does with a request's head whatever the system: reads it within a size
// and a time, checks it, and writes what the server gets; and the answers it gives itself.
#ifndef PRNINFO_EXPORTER_REQUEST_HEAD_H
#define PRNINFO_EXPORTER_REQUEST_HEAD_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "client_stream.h"

namespace prninfo::cli {

enum class Head { kWhole, kTooLarge, kTooSlow, kGone };

// Reads until the blank line that ends the head; what follows it is left unread.
Head ReadHead(ClientStream& client, size_t max_head, std::chrono::steady_clock::time_point until,
              const std::atomic<bool>& stopping, std::string& head);

// The head as the server gets it: the only request of its connection. False when the request
// has a body, which the exporter never takes.
bool ForwardedHead(const std::string& head, std::string& forwarded);

// A whole answer with a one-line reason, which closes the connection.
std::string Refusal(const char* status, const std::string& reason);

// After a refusal the client may still be sending: what it sent is read and dropped for a moment
// before the close, or the close would reset the connection and lose the answer.
void CloseGently(ClientStream& client);

// "10 s", "250 ms".
std::string Seconds(std::chrono::milliseconds duration);

}  // namespace prninfo::cli

#endif
