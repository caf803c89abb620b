// SPDX-License-Identifier: Apache-2.0
// Who may read the exporter: TLS and basic authentication from a web configuration file in the
// YAML format Prometheus' exporters share, so one file serves all of a fleet's exporters:
//
//   tls_server_config:
//     cert_file: /etc/prninfo/exporter.crt
//     key_file: /etc/prninfo/exporter.key
//     client_auth_type: RequireAndVerifyClientCert   # optional
//     client_ca_file: /etc/prninfo/clients.crt
//   basic_auth_users:
//     prometheus: $2y$10$...                         # bcrypt hashes only
//
// Relative paths are taken from the file's own folder.
#ifndef PRNINFO_EXPORTER_WEB_CONFIG_H
#define PRNINFO_EXPORTER_WEB_CONFIG_H

#include <map>
#include <optional>
#include <string>

#include "transport/result.h"

namespace prninfo::cli {

enum class ClientAuth {
    kNone,              // NoClientCert
    kRequest,           // RequestClientCert: asked for, not checked
    kRequireAny,        // RequireAnyClientCert: one needed, not checked
    kVerifyIfGiven,     // VerifyClientCertIfGiven
    kRequireAndVerify,  // RequireAndVerifyClientCert
};

enum class TlsVersion { k1_0, k1_1, k1_2, k1_3 };

struct TlsServerConfig {
    std::string cert_file, key_file;  // PEM
    ClientAuth client_auth = ClientAuth::kNone;
    std::string client_ca_file;  // PEM, the authorities client certificates must come from
    TlsVersion min_version = TlsVersion::k1_2;
    std::optional<TlsVersion> max_version;
};

struct WebConfig {
    std::optional<TlsServerConfig> tls;             // none: plain HTTP
    std::map<std::string, std::string> basic_auth;  // user -> bcrypt hash; empty: no login
};

// Parses the text of a web configuration file; `origin` names it in messages and `folder` is
// where relative paths start. The files named are not read here. No message holds a hash.
Result<WebConfig> ParseWebConfig(const std::string& text, const std::string& origin,
                                 const std::string& folder);

// Reads and parses the file at `path`.
Result<WebConfig> LoadWebConfig(const std::string& path);

// True for a bcrypt hash libcrypt can check ($2a$, $2b$ or $2y$ with a sound cost and salt).
bool IsBcryptHash(const std::string& hash);

}  // namespace prninfo::cli

#endif
