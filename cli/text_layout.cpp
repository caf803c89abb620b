// SPDX-License-Identifier: Apache-2.0
#include "text_layout.h"

#include <vector>

namespace prninfo::cli {

namespace {

bool StartsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

size_t CharacterColumns(char lead) {
    return static_cast<unsigned char>(lead) < 0x80 ? 1 : 2;
}

// Where a wrapped line's continuations start: under its second column, or a little in.
size_t HangingIndent(const std::string& line, size_t indent, size_t width) {
    const size_t gap = line.find("  ", indent);
    if (gap != std::string::npos) {
        const size_t column = line.find_first_not_of(' ', gap);
        if (column != std::string::npos && DisplayColumns(line.substr(0, column)) <= width / 2)
            return DisplayColumns(line.substr(0, column));
    }
    // Prose runs on from the margin; an indented line (an example, a list entry) hangs under it.
    if (indent == 0) return 0;
    return indent + 4 <= width / 2 ? indent + 4 : indent;
}

// Where a word too long for any line is best broken: before the last '&' that fits in `room`
// columns (a URI's next option), else after the last '|', ',' or '/', else at `room` itself.
size_t BreakInWord(const std::string& word, size_t room) {
    size_t fits = 0;
    for (size_t used = 0; fits < word.size();) {
        size_t next = fits + 1;
        while (next < word.size() && !StartsCharacter(word[next])) ++next;
        if (used + CharacterColumns(word[fits]) > room) break;
        used += CharacterColumns(word[fits]);
        fits = next;
    }
    if (fits == 0) return std::min(word.size(), size_t{1});
    // Before a URI's next option rather than inside one.
    const size_t option = word.find_last_of('&', fits - 1);
    if (option != std::string::npos && option > 0) return option;
    const size_t separator = word.find_last_of("|,/", fits - 1);
    if (separator != std::string::npos && separator + 1 < fits) return separator + 1;
    return fits;
}

class LineWrapper {
public:
    LineWrapper(size_t width, size_t indent, size_t hang)
        : m_width(width), m_hang(hang), m_used(indent), m_out(indent, ' ') {}

    // A word and the spaces before it; `gap`: those spaces start a column of their own, which
    // goes whole onto the next line when the rest of its words would not fit on this one.
    void Add(std::string word, const std::string& spaces, size_t column_columns) {
        const bool fresh = !m_words;
        const size_t after = m_used + spaces.size();
        // A column goes whole onto the next line when it fits there but not here.
        const bool column_moves = column_columns > 0 && after + column_columns > m_width &&
                                  m_hang + column_columns <= m_width;
        if (!fresh && (column_moves || after + DisplayColumns(word) > m_width)) {
            NewLine();
        } else if (!fresh) {
            m_out += spaces;
            m_used = after;
        }
        // Too long for any line: broken, so that the terminal does not break it anywhere.
        while (DisplayColumns(word) > m_width - std::min(m_width, m_used) && m_width > m_hang) {
            if (m_words && m_used > m_hang) NewLine();
            const size_t cut = BreakInWord(word, m_width - m_used);
            m_out += word.substr(0, cut);
            word.erase(0, cut);
            NewLine();
        }
        m_out += word;
        m_used += DisplayColumns(word);
        m_words = true;
    }

    std::string Take() { return std::move(m_out); }

private:
    void NewLine() {
        m_out += '\n' + std::string(m_hang, ' ');
        m_used = m_hang;
        m_words = false;
    }

    size_t m_width;
    size_t m_hang;
    size_t m_used;
    bool m_words = false;
    std::string m_out;
};

std::string WrapLine(const std::string& line, size_t width) {
    if (DisplayColumns(line) <= width) return line;
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) return {};
    LineWrapper wrapper(width, indent, HangingIndent(line, indent, width));
    std::string spaces;  // those before the next word
    for (size_t at = indent; at < line.size();) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        size_t next = line.find_first_not_of(' ', end);
        if (next == std::string::npos) next = line.size();
        // A column starts after two spaces or more: its words up to the next column.
        size_t column_columns = 0;
        if (spaces.size() >= 2) {
            size_t column_end = line.find("  ", at);
            if (column_end == std::string::npos) column_end = line.size();
            column_columns = DisplayColumns(line.substr(at, column_end - at));
        }
        wrapper.Add(line.substr(at, end - at), spaces, column_columns);
        spaces = line.substr(end, next - end);
        at = next;
    }
    return wrapper.Take();
}

}  // namespace

size_t DisplayColumns(const std::string& text) {
    size_t columns = 0;
    for (char byte : text) {
        if (StartsCharacter(byte)) columns += CharacterColumns(byte);
    }
    return columns;
}

std::string FitColumns(const std::string& text, size_t columns) {
    if (DisplayColumns(text) <= columns) return text;
    const std::string ellipsis = columns >= 3 ? "..." : std::string(columns, '.');
    const size_t room = columns - ellipsis.size();
    size_t used = 0;
    size_t keep = 0;
    while (keep < text.size()) {
        const size_t next = CharacterColumns(text[keep]);
        if (used + next > room) break;
        used += next;
        ++keep;
        while (keep < text.size() && !StartsCharacter(text[keep])) ++keep;
    }
    return text.substr(0, keep) + ellipsis;
}

std::string WrapText(const std::string& text, size_t width) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        out += WrapLine(text.substr(start, end - start), width);
        if (last) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace prninfo::cli
