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

// For a terminal: printable ASCII and well-formed UTF-8 characters as they are; control bytes,
// C1 controls, invalid bytes and the backslash itself as \xNN (the backslash as \\).
std::string TerminalText(std::string_view bytes);

// A label value of the text exposition format, without the quotes: valid UTF-8 with backslash,
// double quote and line feed escaped.
std::string PrometheusLabelValue(std::string_view bytes);

// Two hex digits per byte, separated by spaces: "1D 49 44".
std::string HexBytes(std::string_view bytes);

}  // namespace prninfo::cli

#endif
