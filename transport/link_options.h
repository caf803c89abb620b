// SPDX-License-Identifier: Apache-2.0
// The options of a link URI: each taken once by name, checked against its range, and whatever is
// left over refused by name with the list of what the scheme knows.
#ifndef PRNINFO_TRANSPORT_LINK_OPTIONS_H
#define PRNINFO_TRANSPORT_LINK_OPTIONS_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "uri.h"

namespace prninfo::transport {

using Milliseconds = std::chrono::milliseconds;

class OptionReader {
public:
    explicit OptionReader(const DeviceUri& uri) : m_uri(uri) {}

    std::optional<std::string> Text(const std::string& key);
    int64_t Integer(const std::string& key, int64_t fallback, int64_t min, int64_t max);
    // One of choices; the message lists them.
    std::string Choice(const std::string& key, const std::vector<std::string>& choices,
                       const std::string& fallback);
    // Throws UriError naming the first option no one asked for.
    void RefuseUnknown() const;

    [[noreturn]] void Refuse(const std::string& key, const std::string& value,
                             const std::string& expected) const;

private:
    const UriOption* Find(const std::string& key);

    const DeviceUri& m_uri;
    std::vector<std::string> m_known;
};

// Longest name the library's 260-character buffer holds with its terminator.
constexpr size_t kMaxPrinterNameBytes = 259;

struct LinkOptions {
    Milliseconds wait{100};      // first-byte wait of the first read after a write
    Milliseconds gap{20};        // quiet time that ends a reply once bytes came
    Milliseconds timeout{2000};  // connect, each write, and the longest single read
    std::optional<std::string> name;
};

// The quiet gap unless a URI gives one. Every reply block ends with 00 and is handed over at once,
// so the gap is waited out only by replies that do not (a one-byte device ID): a wide one costs
// little and holds a reply together across a sender's pause (a loaded host, a serial server).
constexpr Milliseconds kDefaultGap{20};

// defaultGap: the transport's own default (serial depends on the line speed).
LinkOptions ReadLinkOptions(OptionReader& reader, Milliseconds defaultGap);

}  // namespace prninfo::transport

#endif
