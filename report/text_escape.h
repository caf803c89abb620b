// SPDX-License-Identifier: Apache-2.0
// Texts a printer sends may hold any bytes. These make them safe for each place they go, so
// that no text can break a JSON document, a terminal line, an NDJSON line or a metric line.
#ifndef PRNINFO_REPORT_TEXT_ESCAPE_H
#define PRNINFO_REPORT_TEXT_ESCAPE_H

#include <string>
#include <string_view>

namespace prninfo::cli {

// Valid UTF-8: every byte that is not part of a well-formed sequence becomes U+FFFD. What JSON
// gets (its own escaping then handles quotes and control characters).
std::string ValidUtf8(std::string_view bytes);

// For a terminal: printable ASCII and well-formed UTF-8 characters as they are; control bytes
// (C0, DEL), C1 controls and invalid bytes as \xNN, one per byte; the bidirectional controls
// (U+202A to U+202E, U+2066 to U+2069) and the line and paragraph separators (U+2028, U+2029)
// as \u202E; the backslash itself as \\, so that every escape reads back one way.
std::string TerminalText(std::string_view bytes);

// A label value of the text exposition format, without the quotes: valid UTF-8 with backslash,
// double quote and line feed escaped as the format does; the other controls and the layout
// characters TerminalText escapes, which the format has no escape for, as the same visible
// \xNN and \u202E, their backslash escaped.
std::string PrometheusLabelValue(std::string_view bytes);

// A JSON text as the serializer wrote it, with DEL, the C1 controls and the layout characters
// inside its strings written as \u escapes: a parser reads the same text, a terminal that shows
// the document acts on none of them.
std::string JsonWithoutInvisibles(std::string_view json);

// Two hex digits per byte, separated by spaces: "1D 49 44".
std::string HexBytes(std::string_view bytes);

}  // namespace prninfo::cli

#endif
