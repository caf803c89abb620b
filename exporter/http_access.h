// Whether a request may be served, by the logins of the web configuration: a 401 with its
// challenge when it brings none or a wrong one, a 503 when every password check is taken.
#ifndef PRNINFO_EXPORTER_HTTP_ACCESS_H
#define PRNINFO_EXPORTER_HTTP_ACCESS_H

#include <memory>

#include "basic_auth.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace prninfo::cli {

// True when the request may go on; otherwise `response` holds the refusal.
bool Admitted(const std::shared_ptr<BasicAuth>& auth, const httplib::Request& request,
              httplib::Response& response);

}  // namespace prninfo::cli

#endif
