// SPDX-License-Identifier: Apache-2.0
#include "host_port.h"

namespace prninfo::transport {

// Sorts the text by its first character: after a '[' the host runs to the "]", colons included,
// and anything else is split at its single ':'. With kUnclosed and kBareIpv6, host and port stay
// unset.
HostPort SplitHostPort(const std::string& text) {
    HostPort split;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            split.form = HostPort::Form::kUnclosed;
            return split;
        }
        split.form = HostPort::Form::kBracketed;
        split.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (rest.empty()) return split;
        if (rest[0] != ':') {
            split.form = HostPort::Form::kAfterBracket;
            split.after_bracket = rest;
            return split;
        }
        // "[::1]:" gives a port that is present but empty, unlike "[::1]", which has none.
        split.port = rest.substr(1);
        return split;
    }
    const size_t colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
        split.form = HostPort::Form::kBareIpv6;
        return split;
    }
    // Without a colon the count is npos, which takes the whole text.
    split.host = text.substr(0, colon);
    if (colon != std::string::npos) split.port = text.substr(colon + 1);
    return split;
}

}  // namespace prninfo::transport
