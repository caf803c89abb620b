// SPDX-License-Identifier: Apache-2.0
#include "tcp_target.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "transport/link_options.h"

namespace prninfo::cli {
namespace {

std::string Encoded(const std::string& value) {
    std::string out;
    // Unsigned, as isalnum is undefined for negative values and %02X would print more than two
    // digits for them.
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the ending zero: a space becomes %20, an
            // ampersand %26.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::string TcpUriTo(const transport::DeviceUri& uri, const std::string& host,
                     std::chrono::milliseconds longest) {
    // Used when the URI has no usable timeout= of its own.
    int64_t timeout = transport::LinkOptions{}.timeout.count();
    std::string options;
    for (const transport::UriOption& option : uri.options) {
        if (option.key == "timeout") {
            // A value the transport would refuse stays, for it to say so.
            const bool number = !option.value.empty() && option.value.size() < 10 &&
                                std::all_of(option.value.begin(), option.value.end(),
                                            [](unsigned char c) { return std::isdigit(c); });
            // At most nine digits, so stoll cannot overflow; of several such options the last one
            // counts.
            if (number) {
                timeout = std::stoll(option.value);
                continue;
            }
        }
        options += "&" + option.key + "=" + Encoded(option.value);
    }
    // The lower bound is applied last and wins: 5000 with 1200 ms left gives 1200, and with -30
    // left gives 1.
    timeout = std::max<int64_t>(1, std::min<int64_t>(timeout, longest.count()));
    // A colon means an IPv6 address, which needs brackets to keep its colons apart from the
    // port's: ::1 becomes [::1].
    const std::string bracketed = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "tcp://" + bracketed + ":" + std::to_string(uri.tcpPort) +
           "?timeout=" + std::to_string(timeout) + options;
}

std::string OpenedWithin(const std::string& uri, std::chrono::steady_clock::time_point deadline) {
    if (uri.rfind("tcp://", 0) != 0) return uri;
    const Result<transport::DeviceUri> parsed = transport::ParseUri(uri);
    if (!parsed) return uri;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed `left` is zero or negative, and the URI still comes back, with
    // timeout=1.
    return TcpUriTo(*parsed, parsed->target, left);
}

}  // namespace prninfo::cli
