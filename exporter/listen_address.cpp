#include "listen_address.h"

#include <stdexcept>

namespace prninfo::cli {
namespace {

int ParsePort(const std::string& text, const std::string& whole) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("listen address '" + whole + "': port '" + text +
                                    "' is not a number from 0 to 65535");
    const int port = std::stoi(text);
    if (port > 65535)
        throw std::invalid_argument("listen address '" + whole + "': port " + text +
                                    " is above 65535");
    return port;
}

}  // namespace

ListenAddress ParseListenAddress(const std::string& text) {
    ListenAddress address;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            throw std::invalid_argument("listen address '" + text +
                                        "': an IPv6 host is written [HOST]:PORT");
        address.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos)
            throw std::invalid_argument("listen address '" + text +
                                        "': no port; write HOST:PORT or :PORT");
        address.host = text.substr(0, colon);
        if (address.host.find(':') != std::string::npos)
            throw std::invalid_argument("listen address '" + text +
                                        "': an IPv6 host is written [HOST]:PORT");
        port = text.substr(colon + 1);
    }
    if (address.host.empty()) address.host = "0.0.0.0";
    address.port = ParsePort(port, text);
    return address;
}

std::string FormatListenAddress(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace prninfo::cli
