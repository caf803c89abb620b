// SPDX-License-Identifier: Apache-2.0
#include "uri_port.h"

#include <chrono>

#include "port_registry.h"
#include "prninfo_host.h"
#include "result_codes.h"
#include "transport/answer_wait_port.h"
#include "transport/open_port.h"

namespace prninfo::host {

// The macro is what C hosts see and the constant is what OpenUriPort uses; the build stops if they
// drift apart.
static_assert(PRNINFO_DEFAULT_ANSWER_WAIT_MS == transport::kDefaultAnswerWait.count(),
              "hosts of this library wait as long as the prninfo tool does");

CDevicePort* OpenUriPort(const std::string& uri, std::string* error) {
    transport::OpenResult opened = transport::OpenPort(uri);
    // A null return has to come with a reason, so an empty transport error is replaced by a text
    // naming the URI.
    if (!opened.Ok()) {
        *error = opened.Error().empty() ? "cannot open " + uri : opened.Error();
        return nullptr;
    }
    return Register(std::make_unique<transport::AnswerWaitPort>(std::move(opened.Value()),
                                                                transport::kDefaultAnswerWait));
}

bool SetAnswerWait(CDevicePort* port, uint32_t milliseconds) {
    auto* waits = FindAs<transport::AnswerWaitPort>(port);
    if (waits == nullptr) return false;
    waits->SetFloor(std::chrono::milliseconds(milliseconds));
    return true;
}

int32_t UriPortOutcome(CDevicePort* port, int32_t code) {
    auto* waits = FindAs<transport::AnswerWaitPort>(port);
    // A callback port was registered under another type, so FindAs gives null and its code passes
    // through unchanged.
    if (waits == nullptr || !waits->TakeGaveUp()) return code;
    // A call that succeeded stays a success even if the port gave up on a command; a failure such
    // as RC_ERR_PORT_IO becomes RC_ERR_NO_RESPONSE.
    return code == RC_SUCCESS ? code : RC_ERR_NO_RESPONSE;
}

}  // namespace prninfo::host
