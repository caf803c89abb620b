// SPDX-License-Identifier: Apache-2.0
#include "uri.h"

#include <cctype>

#include "host_port.h"

namespace prninfo::transport {
namespace {

// Splits a device URI into scheme, target, TCP port and options, or refuses it with a Failure.
// ParseUri cuts the text at the first ':' and at the '?', then ParseTarget reads the middle by the
// rules of its scheme and ParseOptions reads the query. The first failure ends the parse, and
// since the target is read first, a URI wrong in both places is refused for its target. Escapes
// are decoded only after the cutting, so an escaped '?' or '&' stays part of the value it stands
// in.
Failure Refuse(const std::string& uri, const std::string& why) {
    return Failure{uri + ": " + why};
}

// Gives 0 to 15 for a hex digit in either case and -1 for anything else, which PercentDecode takes
// as a bad escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Result<std::string> PercentDecode(const std::string& uri, const std::string& part,
                                  const char* what) {
    std::string out;
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        // Both digits must lie inside the part: in "a%5" the '%' is at 1 and the size is 3, so 1 +
        // 2 < 3 fails and the escape is refused without reading past the end.
        bool complete = i + 2 < part.size();
        int high = complete ? HexValue(part[i + 1]) : -1;
        int low = complete ? HexValue(part[i + 2]) : -1;
        if (high < 0 || low < 0)
            return Refuse(uri, std::string("bad %-escape in ") + what + " \"" + part + "\"");
        // "%5C" gives 5 * 16 + 12 = 92, a backslash. The index then moves by 2 here and by 1 in
        // the loop, past the whole escape.
        char decoded = static_cast<char>(high * 16 + low);
        // A zero byte would end the target early wherever it is passed on as a C string, so that
        // another device could be named than the one written.
        if (decoded == '\0')
            return Refuse(uri, std::string("%00 in ") + what + " \"" + part + "\"");
        out += decoded;
        i += 2;
    }
    return out;
}

Result<std::vector<UriOption>> ParseOptions(const std::string& uri, const std::string& query) {
    std::vector<UriOption> options;
    // A URI that ends in a bare '?' also comes here and counts as having no options.
    if (query.empty()) return options;
    size_t start = 0;
    // The <= gives a trailing '&' one more turn: "a=1&" has size 4, start becomes 4, and the empty
    // item is refused. After a last item without '&', start is size + 1 and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string item = query.substr(start, end - start);
        size_t equals = item.find('=');
        if (item.empty()) return Refuse(uri, "empty option (two '&' in a row, or a trailing '&')");
        if (equals == std::string::npos)
            return Refuse(uri, "option \"" + item + "\" has no value (KEY=VALUE)");
        // Only the first '=' splits, so "a=b=c" has the key "a" and the value "b=c". The key is
        // kept and compared as written; only the value is decoded.
        std::string key = item.substr(0, equals);
        if (key.empty()) return Refuse(uri, "option \"" + item + "\" has no name");
        for (const UriOption& seen : options) {
            if (seen.key == key) return Refuse(uri, "option \"" + key + "\" given twice");
        }
        Result<std::string> value = PercentDecode(uri, item.substr(equals + 1), "option value");
        if (!value) return value.TakeFailure();
        options.push_back({key, std::move(value).Value()});
        start = end + 1;
    }
    return options;
}

Result<uint16_t> ParseTcpPort(const std::string& uri, const std::string& digits) {
    // At most five digits keeps std::stoul from ever overflowing, as 99999 is the largest it can
    // see. Leading zeros count towards the five, so "00080" is port 80 and "000080" is refused.
    bool numeric = !digits.empty() && digits.size() <= 5;
    for (char c : digits) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
    unsigned long value = numeric ? std::stoul(digits) : 0;
    if (!numeric || value < 1 || value > 65535) {
        return Refuse(uri, "port \"" + digits + "\" is not a number from 1 to 65535");
    }
    return static_cast<uint16_t>(value);
}

Result<void> ParseTcpAuthority(const std::string& uri, const std::string& authority,
                               DeviceUri* out) {
    const HostPort split = SplitHostPort(authority);
    switch (split.form) {
        case HostPort::Form::kUnclosed:
            return Refuse(uri, "IPv6 address without its closing ']'");
        case HostPort::Form::kAfterBracket:
            return Refuse(uri, "unexpected \"" + split.after_bracket + "\" after the IPv6 address");
        case HostPort::Form::kBareIpv6:
            return Refuse(uri, "an IPv6 address goes in brackets: tcp://[" + authority + "]");
        case HostPort::Form::kPlain:
        case HostPort::Form::kBracketed:
            break;
    }
    const std::string& host = split.host;
    // Stands when the authority names no port; one that is given replaces it below.
    out->tcpPort = kDefaultTcpPort;
    if (split.port) {
        const Result<uint16_t> port = ParseTcpPort(uri, *split.port);
        if (!port) return Failure{port.Error()};
        out->tcpPort = *port;
    }
    // Tested before the general case so that empty brackets get a message of their own.
    if (split.form == HostPort::Form::kBracketed && host.empty())
        return Refuse(uri, "empty IPv6 address in []");
    if (host.empty()) return Refuse(uri, "missing host (tcp://HOST[:PORT])");
    // The host is not percent-decoded, so a '%' is refused here, be it an escape or the start of
    // an IPv6 zone. An '@' is refused too, as a user name has no meaning for this target.
    for (char c : host) {
        if (std::isspace(static_cast<unsigned char>(c)) ||
            std::iscntrl(static_cast<unsigned char>(c)) || c == '@' || c == '%' || c == '/') {
            return Refuse(uri, "host \"" + host + "\" has a character a host name cannot have");
        }
    }
    out->target = host;
    return {};
}

// tcp://HOST[:PORT][/]: the authority, or why the rest is not one.
Result<std::string> TcpAuthority(const std::string& uri, const std::string& body) {
    // A body shorter than two characters simply compares unequal; compare does not throw for
    // position 0.
    if (body.compare(0, 2, "//") != 0) return Refuse(uri, "tcp needs \"//\": tcp://HOST[:PORT]");
    std::string authority = body.substr(2);
    size_t slash = authority.find('/');
    if (slash != std::string::npos) {
        // A single slash at the very end is dropped; anything after the slash is a path, which a
        // raw port cannot use.
        if (slash + 1 != authority.size()) {
            return Refuse(uri,
                          "unexpected path \"" + authority.substr(slash) + "\" after the host");
        }
        authority.resize(slash);
    }
    return authority;
}

// A network printer named without a scheme, as HOST, HOST:PORT or [IPV6]:PORT: what the user
// most likely meant, or nothing.
std::string TcpSuggestion(const std::string& text) {
    // Needs at least one digit after the prefix and nothing but digits: "COM3" gets "serial:COM3"
    // suggested, while "COM" alone and "COMPUTER" are treated as host names below.
    const bool com_port = text.size() > 3 &&
                          (text.compare(0, 3, "COM") == 0 || text.compare(0, 3, "com") == 0) &&
                          text.find_first_not_of("0123456789", 3) == std::string::npos;
    if (com_port) return "; did you mean serial:" + text + "?";
    const bool bracketed = !text.empty() && text.front() == '[';
    const size_t close = bracketed ? text.find(']') : std::string::npos;
    // For a bracketed address the search starts at the ']', so that the colons inside are passed
    // over: in "[fe80::1]:9100" the bracket closes at 8 and the colon found is at 9. Without
    // brackets the first colon counts.
    const size_t colon = text.find(':', bracketed && close != std::string::npos ? close : 0);
    const std::string host = text.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
    const bool numeric = !port.empty() && port.size() <= 5 &&
                         port.find_first_not_of("0123456789") == std::string::npos;
    if (host.empty() || host.find_first_of("/?&=@ ") != std::string::npos) return {};
    // A bracketed host must end exactly at its ']'.
    if (bracketed ? close == std::string::npos || close + 1 != host.size()
                  : host.find(':') != std::string::npos)
        return {};
    // A colon followed by something other than a short number looks like an unknown scheme, not a
    // port: "printer:9100" gets a suggestion and "foo:bar" gets none.
    if (colon != std::string::npos && !numeric) return {};
    return "; did you mean tcp://" + text + "?";
}

// The scheme must already be set in out, as it picks the rules; the function fills in the target
// and, for tcp, the port.
Result<void> ParseTarget(const std::string& text, const std::string& body, DeviceUri* out) {
    if (out->scheme == "tcp") {
        Result<std::string> authority = TcpAuthority(text, body);
        if (!authority) return authority.TakeFailure();
        return ParseTcpAuthority(text, *authority, out);
    }
    if (out->scheme == "usb") {
        if (body.empty()) {
            return Refuse(text,
                          "missing printer (usb:MODEL[?serial=SERIAL], or usb:\\\\?\\PATH "
                          "as scan lists it)");
        }
        // The same decoding serves a model and an interface path, so a path listed with %5C and
        // %3F comes out with its backslashes and '?' again.
        Result<std::string> target = PercentDecode(text, body, "printer");
        if (!target) return target.TakeFailure();
        out->target = std::move(target).Value();
        return {};
    }
    if (out->scheme == "serial" || out->scheme == "usblp") {
        if (body.empty()) return Refuse(text, "missing device path (" + out->scheme + ":PATH)");
        Result<std::string> path = PercentDecode(text, body, "path");
        if (!path) return path.TakeFailure();
        out->target = std::move(path).Value();
        return {};
    }
    return Refuse(text, "unknown scheme \"" + out->scheme +
                            "\" (known: tcp://HOST[:PORT], serial:PATH, usblp:PATH, usb:PRINTER, "
                            "sim:[PROFILE])" +
                            TcpSuggestion(text));
}

}  // namespace

Result<DeviceUri> ParseUri(const std::string& text) {
    DeviceUri out;
    out.text = text;
    size_t colon = text.find(':');
    if (text.empty())
        return Refuse("\"\"", "empty URI (tcp://HOST[:PORT], serial:PATH, usblp:PATH, sim:)");
    if (colon == std::string::npos) {
        return Refuse(text,
                      "no scheme (tcp://HOST[:PORT], serial:PATH, usblp:PATH, sim:[PROFILE])" +
                          TcpSuggestion(text));
    }
    out.scheme = text.substr(0, colon);
    // How CUPS names a network printer's raw port.
    if (out.scheme == "socket") out.scheme = "tcp";
    std::string rest = text.substr(colon + 1);
    // Returned before any cutting or decoding, since a '?' or '%' after "sim:" belongs to the
    // target.
    if (out.scheme == "sim") {
        out.target = rest;
        return out;
    }
    // A Windows device path starts with \\?\, whose '?' opens no options.
    const std::string devicePrefix = "\\\\?\\";
    // The 4 is the length of the prefix, so the search for '?' begins behind the one inside it.
    // With a last argument of 0, rfind matches only at the start.
    const size_t from = out.scheme == "usb" && rest.rfind(devicePrefix, 0) == 0 ? 4 : 0;
    size_t question = rest.find('?', from);
    std::string body = rest.substr(0, question);
    std::string query = question == std::string::npos ? "" : rest.substr(question + 1);
    Result<void> target = ParseTarget(text, body, &out);
    if (!target) return target.TakeFailure();
    Result<std::vector<UriOption>> options = ParseOptions(text, query);
    if (!options) return options.TakeFailure();
    out.options = std::move(options).Value();
    return out;
}

}  // namespace prninfo::transport
