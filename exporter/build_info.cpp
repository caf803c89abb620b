// SPDX-License-Identifier: Apache-2.0
#include "build_info.h"

#include "prninfo_version.h"
#include "tls_context.h"

namespace prninfo::cli {
namespace {

std::string Compiler() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "gcc " __VERSION__;
#else
    return "unknown";
#endif
}

// Label values as the exposition format needs them; these come from the build, not from outside,
// but a compiler's version text may hold a quote.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

std::string BuildInfoExposition() {
    return "# HELP prninfo_exporter_build_info The exporter's version and what it was built with; "
           "the value is always 1.\n"
           "# TYPE prninfo_exporter_build_info gauge\n"
           "prninfo_exporter_build_info{version=\"" +
           Escaped(PRNINFO_VERSION_STRING) + "\",compiler=\"" + Escaped(Compiler()) +
           "\",openssl=\"" + Escaped(TlsLibraryVersion()) + "\"} 1\n";
}

}  // namespace prninfo::cli
