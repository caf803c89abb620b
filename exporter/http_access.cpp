// SPDX-License-Identifier: Apache-2.0
#include "http_access.h"

namespace prninfo::cli {

std::optional<HttpAnswer> AccessRefusal(const std::shared_ptr<BasicAuth>& auth,
                                        const HttpRequest& request) {
    // No auth object, or one that is not enabled, lets the request go on without a look at its
    // headers.
    if (!auth || !auth->Enabled()) return std::nullopt;
    // Header gives an empty string for a missing header, so a request without credentials is
    // judged by the same Check as one with wrong ones.
    switch (auth->Check(request.Header("authorization"))) {
        case AuthVerdict::kAllowed:
            return std::nullopt;
        case AuthVerdict::kDenied:
            return HttpAnswer{
                401,
                "text/plain; charset=utf-8",
                "authentication required\n",
                {{"WWW-Authenticate", "Basic realm=\"prninfo exporter\", charset=\"UTF-8\""}}};
        case AuthVerdict::kBusy:
            return HttpAnswer{503,
                              "text/plain; charset=utf-8",
                              "too many password checks at once; try again\n",
                              {{"Retry-After", "1"}}};
    }
    // Reached if Check returns a value outside the three cases; the request is then refused, not
    // let through.
    return HttpAnswer{500, "text/plain; charset=utf-8", "internal error\n", {}};
}

}  // namespace prninfo::cli
