// SPDX-License-Identifier: Apache-2.0
#include "text_escape.h"

#include <cstdint>

namespace prninfo::cli {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at bytes[at], 0 when there is none; the code point
// goes to *code_point. Overlong forms, surrogates and values past U+10FFFF are not well formed.
size_t Utf8SequenceAt(std::string_view bytes, size_t at, char32_t* code_point) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(at + i);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code_point = value;
    return length;
}

void AppendHexDigits(std::string& out, uint8_t byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

void AppendHexByte(std::string& out, uint8_t byte) {
    out += "\\x";
    AppendHexDigits(out, byte);
}

// C0 and C1 controls and DEL: what a terminal acts on instead of showing.
bool IsControl(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

// Characters that reorder or break the text around them when shown: the bidirectional
// embeddings, overrides and isolates, and the line and paragraph separators.
bool IsLayoutControl(char32_t code_point) {
    return (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069) || code_point == 0x2028 ||
           code_point == 0x2029;
}

// "\u202E": four hex digits, upper case as \xNN is.
void AppendCodePoint(std::string& out, char32_t code_point, bool lower_case = false) {
    static const char kUpper[] = "0123456789ABCDEF";
    static const char kLower[] = "0123456789abcdef";
    const char* digits = lower_case ? kLower : kUpper;
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(code_point >> shift) & 0x0F];
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        char32_t code_point = 0;
        const size_t length = Utf8SequenceAt(bytes, at, &code_point);
        if (length == 0) {
            out += kReplacement;
            ++at;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string TerminalText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        char32_t code_point = 0;
        const size_t length = Utf8SequenceAt(bytes, at, &code_point);
        if (length == 0 || IsControl(code_point)) {
            const size_t shown = length == 0 ? 1 : length;
            for (size_t i = 0; i < shown; ++i)
                AppendHexByte(out, static_cast<uint8_t>(bytes[at + i]));
            at += shown;
        } else if (IsLayoutControl(code_point)) {
            AppendCodePoint(out, code_point);
            at += length;
        } else if (code_point == '\\') {
            out += "\\\\";
            ++at;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string PrometheusLabelValue(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        char32_t code_point = 0;
        const size_t length = Utf8SequenceAt(bytes, at, &code_point);
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        if (code_point == '\\') {
            out += "\\\\";
        } else if (code_point == '"') {
            out += "\\\"";
        } else if (code_point == '\n') {
            out += "\\n";
        } else if (IsControl(code_point)) {
            // The format has no escape for these: the label holds \xNN, its backslash escaped.
            for (size_t i = 0; i < length; ++i) {
                out += '\\';
                AppendHexByte(out, static_cast<uint8_t>(bytes[at + i]));
            }
        } else if (IsLayoutControl(code_point)) {
            out += '\\';
            AppendCodePoint(out, code_point);
        } else {
            out.append(bytes.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string JsonWithoutInvisibles(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (size_t at = 0; at < json.size();) {
        char32_t code_point = 0;
        const size_t length = Utf8SequenceAt(json, at, &code_point);
        if (length == 0) {
            out += json[at++];
        } else if ((code_point >= 0x7F && code_point < 0xA0) || IsLayoutControl(code_point)) {
            // C0 controls the serializer has escaped already; a line break here is its own.
            AppendCodePoint(out, code_point, true);
            at += length;
        } else {
            out.append(json.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string HexBytes(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (!out.empty()) out += ' ';
        AppendHexDigits(out, static_cast<uint8_t>(c));
    }
    return out;
}

}  // namespace prninfo::cli
