// SPDX-License-Identifier: Apache-2.0
#include "gzip_body.h"

#include <cctype>
#include <cstdlib>

namespace prninfo::cli {
namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // A character that is not blank exists here, so the second search always finds one.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
    // Through unsigned char, because tolower() is undefined for negative values other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// q=0 refuses the coding; so does a q that is not a number.
bool Refused(const std::string& parameters) {
    const std::string lower = Lower(parameters);
    const size_t q = lower.find("q=");
    if (q == std::string::npos) return false;
    // strtod() gives 0 for text that is no number, and the negated test refuses NaN as well.
    return !(std::strtod(lower.c_str() + q + 2, nullptr) > 0);
}

}  // namespace

bool AcceptsGzip(const std::string& accept_encoding) {
    size_t start = 0;
    // After the last item start is one past the size, which ends the loop.
    while (start <= accept_encoding.size()) {
        size_t end = accept_encoding.find(',', start);
        if (end == std::string::npos) end = accept_encoding.size();
        const std::string item = accept_encoding.substr(start, end - start);
        start = end + 1;
        const size_t semicolon = item.find(';');
        // For "deflate, gzip;q=0.5" the second item gives "gzip", and its 0.5 accepts. The first
        // gzip item decides; "*" is not counted.
        const std::string coding = Lower(Trimmed(item.substr(0, semicolon)));
        if (coding == "gzip" || coding == "x-gzip")
            return semicolon == std::string::npos || !Refused(item.substr(semicolon + 1));
    }
    return false;
}

}  // namespace prninfo::cli
