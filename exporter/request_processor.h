// SPDX-License-Identifier: Apache-2.0
// The one request of a connection whose head was read whole: parsed, routed, held to the places
// of its kind, answered. cpp-httplib parses and writes; it listens nowhere.
#ifndef PRNINFO_EXPORTER_REQUEST_PROCESSOR_H
#define PRNINFO_EXPORTER_REQUEST_PROCESSOR_H

#include <chrono>
#include <memory>
#include <string>

#include "client_connection.h"
#include "http.h"

namespace prninfo::cli {

class RequestProcessor {
public:
    RequestProcessor(Routes routes, HttpLimits limits);
    ~RequestProcessor();
    RequestProcessor(const RequestProcessor&) = delete;
    RequestProcessor& operator=(const RequestProcessor&) = delete;

    void SetGuard(RequestGuard guard);  // before the first request

    // Answers the request whose head (made sound, see SoundHead) came on the connection, and
    // hands the answer over within the limits' answer_within; gzip-compressed when the client
    // accepts it and it is text of some size.
    void Process(ClientConnection& connection, const std::string& sound_head, bool accepts_gzip);

private:
    class Backend;
    std::unique_ptr<Backend> backend_;
    std::chrono::milliseconds answer_within_;
};

}  // namespace prninfo::cli

#endif
