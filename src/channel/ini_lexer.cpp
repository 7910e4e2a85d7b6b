/*
 * Cuts configuration text into lines and labels each one. A line is first judged alone;
 * lex_ini_lines then carries the open value, its indentation and the current header from line to
 * line, and may turn that first label into a continuation. The byte-order mark must be removed
 * before splitting, or it would become part of the first line. The key check and the
 * control-character filter serve code that writes lines, keeping to what the lexer can read back.
 */
#include "channel/ini_lexer.hpp"

#include "common/text.hpp"

#include <tuple>

namespace velquin
{

namespace
{

// Tab, LF and CR lie below 0x20 and so count as control characters too.
bool is_control(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

/// Leading white space of `line`, in code points and in bytes; (0, 0) for a blank line.
std::pair<std::size_t, std::size_t> leading_space(const std::string& line)
{
    // Counted in code points, so a space that takes several bytes is still one step of
    // indentation.
    const std::u32string cps = text::to_u32(line);
    std::size_t count = 0;
    while (count < cps.size() && text::is_space(cps[count])) {
        ++count;
    }
    if (count == cps.size()) {
        return {0, 0};
    }
    return {count, text::from_u32(std::u32string_view(cps).substr(0, count)).size()};
}

/// The kind of a line on its own, before the open value decides whether it continues one.
IniLine classify(const std::string& line)
{
    IniLine out;
    out.text = line;
    out.stripped = text::trim(line);
    const std::string& stripped = out.stripped;
    if (stripped.empty()) {
        return out;
    }
    std::tie(out.indent, out.indent_bytes) = leading_space(line);
    if (stripped[0] == '#' || stripped[0] == ';') {
        out.kind = IniLineKind::Comment;
        return out;
    }
    if (stripped[0] == '[') {
        // The last bracket closes the name: "[a]b]" names "a]b", and text after that bracket is
        // ignored. "[]" fails the test and falls through, so "[]=x" becomes an entry.
        const std::size_t close = stripped.rfind(']');
        if (close != std::string::npos && close >= 2) {
            out.kind = IniLineKind::Section;
            out.name = stripped.substr(1, close - 1);
            return out;
        }
    }
    // Whichever separator comes first splits the line: "a:b=c" has the key "a" and the value
    // "b=c".
    const std::size_t separator = stripped.find_first_of("=:");
    if (separator == std::string::npos) {
        out.kind = IniLineKind::Invalid;
        return out;
    }
    out.kind = IniLineKind::Entry;
    out.name = text::lower(text::trim(stripped.substr(0, separator)));
    out.value = text::trim(stripped.substr(separator + 1));
    return out;
}

} // namespace

std::string_view without_bom(std::string_view text)
{
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

std::vector<std::string> split_ini_lines(std::string_view s)
{
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(current);
            current.clear();
            // Skips the LF of a CR LF pair, which would otherwise produce an extra blank line.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                ++i;
            }
        } else {
            current.push_back(c);
        }
    }
    // Keeps a last line that has no line end: "a\nb" gives two lines, "a\n" only one.
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

std::vector<IniLine> lex_ini_lines(const std::vector<std::string>& lines)
{
    std::vector<IniLine> out;
    out.reserve(lines.size());
    std::size_t open_value = IniLine::kNone; // the entry whose value a deeper line continues
    std::size_t indent_level = 0; // indentation of the last line that was not a continuation
    std::size_t header = IniLine::kNone;
    for (const std::string& text : lines) {
        IniLine line = classify(text);
        line.header = header;
        // Each input line adds exactly one element, so this index is also the line's position in
        // the input.
        const std::size_t index = out.size();
        switch (line.kind) {
        case IniLineKind::Blank:
            line.owner = open_value;
            break;
        case IniLineKind::Comment:
            break;
        default:
            // With "a=1" at indent 0, a following "  b=2" is a continuation, not an entry.
            // Continuations leave indent_level alone, so later ones are still measured against the
            // entry's line. Without an open value, deeper indentation means nothing.
            if (open_value != IniLine::kNone && line.indent > indent_level) {
                line.kind = IniLineKind::Continuation;
                line.name.clear();
                line.value.clear();
                line.owner = open_value;
                break;
            }
            indent_level = line.indent;
            if (line.kind == IniLineKind::Section) {
                header = index;
                line.header = index;
            }
            // A header or an invalid line leaves no open value, so deeper lines after it are
            // judged on their own.
            open_value = line.kind == IniLineKind::Entry ? index : IniLine::kNone;
            break;
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::string strip_control_characters(std::string_view value)
{
    std::u32string kept;
    for (const char32_t cp : text::to_u32(value)) {
        if (!is_control(cp)) {
            kept.push_back(cp);
        }
    }
    return text::from_u32(kept);
}

bool is_ini_key(std::string_view key)
{
    if (key.empty() || !text::is_valid_utf8(key) || text::trim(key) != key) {
        return false;
    }
    // Each of these would make the lexer see a comment, a possible header or an earlier split
    // instead of this key.
    if (key[0] == '#' || key[0] == ';' || key[0] == '[' || key.find_first_of("=:") != std::string_view::npos) {
        return false;
    }
    for (const char32_t cp : text::to_u32(key)) {
        if (is_control(cp)) {
            return false;
        }
    }
    return true;
}

} // namespace velquin
