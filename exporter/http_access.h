// SPDX-License-Identifier: Apache-2.0
// Whether a request may be served, by the logins of the web configuration: a 401 with its
// challenge when it brings none or a wrong one, a 503 when every password check is taken.
#ifndef PRNINFO_EXPORTER_HTTP_ACCESS_H
#define PRNINFO_EXPORTER_HTTP_ACCESS_H

#include <memory>
#include <optional>

#include "basic_auth.h"
#include "http.h"

namespace prninfo::cli {

// Nothing when the request may go on; otherwise the refusal.
std::optional<HttpAnswer> AccessRefusal(const std::shared_ptr<BasicAuth>& auth,
                                        const HttpRequest& request);

}  // namespace prninfo::cli

#endif
