#include "http_access.h"

#include <httplib.h>

namespace prninfo::cli {

bool Admitted(const std::shared_ptr<BasicAuth>& auth, const httplib::Request& request,
              httplib::Response& response) {
    if (!auth || !auth->Enabled()) return true;
    switch (auth->Check(request.get_header_value("Authorization"))) {
        case AuthVerdict::kAllowed:
            return true;
        case AuthVerdict::kDenied:
            response.status = 401;
            response.set_header("WWW-Authenticate",
                                "Basic realm=\"prninfo exporter\", charset=\"UTF-8\"");
            response.set_content("authentication required\n", "text/plain; charset=utf-8");
            return false;
        case AuthVerdict::kBusy:
            response.status = 503;
            response.set_header("Retry-After", "1");
            response.set_content("too many password checks at once; try again\n",
                                 "text/plain; charset=utf-8");
            return false;
    }
    return false;
}

}  // namespace prninfo::cli
