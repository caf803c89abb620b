// SPDX-License-Identifier: Apache-2.0
// The Windows build of the exporter has no TLS and no password checks: Debian ships no OpenSSL,
// libcrypt or yaml-cpp for MinGW-w64. A web configuration file is refused when read, so the
// exporter never serves plain HTTP where TLS or logins were asked for.
#include "basic_auth.h"
#include "bcrypt.h"
#include "tls_context.h"
#include "web_config.h"

namespace prninfo::cli {
namespace {

const char kUnavailable[] =
    "TLS and basic authentication are not in the Windows build of the exporter; serve it "
    "behind a proxy that has them, or listen on 127.0.0.1 only";

}  // namespace

Result<WebConfig> ParseWebConfig(const std::string&, const std::string& origin,
                                 const std::string&) {
    return Failure{origin + ": " + kUnavailable};
}

Result<WebConfig> LoadWebConfig(const std::string& path) {
    return ParseWebConfig("", path, "");
}

bool IsBcryptHash(const std::string&) {
    return false;
}

bool BcryptTakes(const std::string&) {
    return false;
}

bool BcryptMatches(const std::string&, const std::string&) {
    return false;
}

BasicAuth::BasicAuth(std::map<std::string, std::string> users, AuthLimits limits,
                     PasswordCheck check)
    : users_(std::move(users)), limits_(limits), check_(std::move(check)) {}

// Without a web configuration there are no users; with one the exporter does not start.
AuthVerdict BasicAuth::Check(const std::string&) {
    return users_.empty() ? AuthVerdict::kAllowed : AuthVerdict::kDenied;
}

bool DecodeBasicCredentials(const std::string&, std::string&, std::string&) {
    return false;
}

Result<std::shared_ptr<const TlsContext>> TlsContext::Load(const TlsServerConfig&) {
    return Failure{kUnavailable};
}

TlsContext::~TlsContext() = default;

std::string TlsLibraryVersion() {
    return "none";
}

}  // namespace prninfo::cli
