// SPDX-License-Identifier: Apache-2.0
// The exporter's TLS side: certificate, key and the client-certificate rule of a web
// configuration, loaded and checked at once, so that a bad file is refused when read, never
// when a client comes.
#ifndef PRNINFO_EXPORTER_TLS_CONTEXT_H
#define PRNINFO_EXPORTER_TLS_CONTEXT_H

#include <memory>
#include <string>

#include "transport/result.h"
#include "web_config.h"

struct ssl_ctx_st;

namespace prninfo::cli {

class TlsContext {
public:
    // Reads the files the configuration names; fails naming the file and what is wrong with it.
    static Result<std::shared_ptr<const TlsContext>> Load(const TlsServerConfig& config);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // Thread-safe for making connections (SSL_new).
    ssl_ctx_st* Native() const { return ctx_; }

private:
    explicit TlsContext(ssl_ctx_st* ctx) : ctx_(ctx) {}
    ssl_ctx_st* ctx_;
};

// The TLS library the exporter was built with, as it names itself ("none" without one).
std::string TlsLibraryVersion();

}  // namespace prninfo::cli

#endif
