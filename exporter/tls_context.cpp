// SPDX-License-Identifier: Apache-2.0
#include "tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace prninfo::cli {
namespace {

// The reason OpenSSL gives first for the last failure (the later ones say where it went on), and
// none of the file's content.
std::string OpenSslReason() {
    std::string reason;
    while (const unsigned long code = ERR_get_error()) {
        if (!reason.empty()) continue;
        const char* why = ERR_reason_error_string(code);
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        reason = why ? why : text;
    }
    return reason.empty() ? "unknown error" : reason;
}

int ProtocolOf(TlsVersion version) {
    switch (version) {
        case TlsVersion::k1_0:
            return TLS1_VERSION;
        case TlsVersion::k1_1:
            return TLS1_1_VERSION;
        case TlsVersion::k1_2:
            return TLS1_2_VERSION;
        case TlsVersion::k1_3:
            return TLS1_3_VERSION;
    }
    return TLS1_2_VERSION;
}

// No one is there to type a pass phrase: without this OpenSSL asks for one on the terminal, and
// a start or a reload would wait for it.
int NoPassPhrase(char*, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return 0;
}

// For the rules that ask for a certificate but do not check it.
int AcceptAnyCertificate(int, X509_STORE_CTX*) {
    return 1;
}

Result<void> SetClientAuth(SSL_CTX* ctx, const TlsServerConfig& config) {
    if (!config.client_ca_file.empty()) {
        if (SSL_CTX_load_verify_locations(ctx, config.client_ca_file.c_str(), nullptr) != 1)
            return Failure{config.client_ca_file +
                           ": cannot load the client CA certificates: " + OpenSslReason()};
        STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(config.client_ca_file.c_str());
        if (!names)
            return Failure{config.client_ca_file + ": no CA certificate in it: " + OpenSslReason()};
        SSL_CTX_set_client_CA_list(ctx, names);
    }
    switch (config.client_auth) {
        case ClientAuth::kNone:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
            break;
        case ClientAuth::kRequest:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, AcceptAnyCertificate);
            break;
        case ClientAuth::kRequireAny:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                               AcceptAnyCertificate);
            break;
        case ClientAuth::kVerifyIfGiven:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
            break;
        case ClientAuth::kRequireAndVerify:
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
            break;
    }
    return {};
}

Result<void> Configure(SSL_CTX* ctx, const TlsServerConfig& config) {
    if (SSL_CTX_set_min_proto_version(ctx, ProtocolOf(config.min_version)) != 1 ||
        (config.max_version &&
         SSL_CTX_set_max_proto_version(ctx, ProtocolOf(*config.max_version)) != 1))
        return Failure{"the TLS versions asked for are not available: " + OpenSslReason()};
    // Renegotiation lets a client make the server redo the costly part at will.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Without it OpenSSL ends every resumed session with an internal error once client
    // certificates are asked for: curl's or a browser's every second connection.
    static const unsigned char kSessionContext[] = "prninfo exporter";
    if (SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1) != 1)
        return Failure{"cannot set up TLS sessions: " + OpenSslReason()};
    if (SSL_CTX_use_certificate_chain_file(ctx, config.cert_file.c_str()) != 1)
        return Failure{config.cert_file +
                       ": cannot load the certificate chain (PEM): " + OpenSslReason()};
    bool asked = false;
    SSL_CTX_set_default_passwd_cb(ctx, NoPassPhrase);
    SSL_CTX_set_default_passwd_cb_userdata(ctx, &asked);
    const bool key_loaded =
        SSL_CTX_use_PrivateKey_file(ctx, config.key_file.c_str(), SSL_FILETYPE_PEM) == 1;
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    if (!key_loaded && asked) {
        ERR_clear_error();
        return Failure{config.key_file +
                       ": the private key is encrypted and the exporter takes no pass phrase; "
                       "write it out unencrypted (openssl pkey -in KEY -out PLAIN-KEY)"};
    }
    if (!key_loaded)
        return Failure{config.key_file +
                       ": cannot load the private key (PEM, not encrypted): " + OpenSslReason()};
    if (SSL_CTX_check_private_key(ctx) != 1)
        return Failure{config.key_file + ": the private key does not belong to " +
                       config.cert_file};
    return SetClientAuth(ctx, config);
}

}  // namespace

Result<std::shared_ptr<const TlsContext>> TlsContext::Load(const TlsServerConfig& config) {
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return Failure{"cannot set up TLS: " + OpenSslReason()};
    Result<void> configured = Configure(ctx, config);
    if (!configured) {
        SSL_CTX_free(ctx);
        return configured.TakeFailure();
    }
    return std::shared_ptr<const TlsContext>(new TlsContext(ctx));
}

TlsContext::~TlsContext() {
    SSL_CTX_free(ctx_);
}

std::string TlsLibraryVersion() {
    return OpenSSL_version(OPENSSL_VERSION);
}

}  // namespace prninfo::cli
