// A client's connection as the gate reads and writes it: plain TCP, or TLS over it. Every call
// is bounded: reads by the wait given, writes by the time a client has to take each part.
#ifndef PRNINFO_EXPORTER_CLIENT_STREAM_H
#define PRNINFO_EXPORTER_CLIENT_STREAM_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "tls_context.h"

namespace prninfo::cli {

class ClientStream {
public:
    enum : long { kClosed = 0, kFailed = -1, kNothingYet = -2 };

    virtual ~ClientStream() = default;
    // Up to `size` bytes: their count, or kNothingYet when none came within `wait`, kClosed or
    // kFailed.
    virtual long Receive(char* buffer, size_t size, std::chrono::milliseconds wait) = 0;
    // All of it, or false.
    virtual bool SendAll(const char* data, size_t size) = 0;
    // Says the answer is complete (TLS: close_notify), then the sending side of the socket ends.
    virtual void EndSending() = 0;
};

// Owns fd from here on.
std::unique_ptr<ClientStream> PlainStream(int fd, std::chrono::milliseconds part_within);

enum class Handshake { kDone, kPlainHttp, kFailed, kTooSlow };

// The TLS handshake on fd (owned from here on) by `until`. kPlainHttp: the client spoke HTTP
// without TLS; `stream` is then a plain one, to say so in HTTP.
Handshake AcceptTls(int fd, const TlsContext& tls, std::chrono::steady_clock::time_point until,
                    std::chrono::milliseconds part_within, std::unique_ptr<ClientStream>& stream);

}  // namespace prninfo::cli

#endif
