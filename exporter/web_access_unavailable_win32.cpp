// SPDX-License-Identifier: Apache-2.0
// A Windows build made without the OpenSSL, yaml-cpp and libxcrypt that scripts/setup.sh builds
// for MinGW-w64 has no TLS and no password checks. A web configuration file is refused when read,
// so the exporter never serves plain HTTP where TLS or logins were asked for.
#include "basic_auth.h"
#include "bcrypt.h"
#include "tls_connection.h"
#include "tls_context.h"
#include "web_config.h"

namespace prninfo::cli {
namespace {

const char kUnavailable[] =
    "this build of the exporter has no TLS and no basic authentication: it was made without "
    "OpenSSL, yaml-cpp and libxcrypt (bash scripts/setup.sh builds them for Windows)";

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

// No TlsContext loads, so the gate never comes to a handshake; should one be asked for, the
// connection just closes.
Handshake AcceptTls(std::unique_ptr<SocketConnection> plain, const TlsContext&,
                    ClientConnection::Clock::time_point,
                    std::unique_ptr<ClientConnection>& connection) {
    connection = std::move(plain);
    return Handshake::kFailed;
}

}  // namespace prninfo::cli
