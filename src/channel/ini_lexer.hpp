#pragma once
// The configuration file's INI grammar, line by line: what each line of `pet_config.ini` is, read the way the pet
// reads it. The pet's reader (IniFile) and the panel's line editor both stand on this, so a line the editor
// writes is always the line the reader sees.
//
// Lines end at LF, CR or CR LF; a leading byte-order mark is no part of the text (each reader removes it). A line whose
// first non-blank character is '#' or ';' is a comment. "[name]" (at least one character between the brackets) is a
// section header. A line holding '=' or ':' is an entry: its key is the text before the first of them, trimmed and
// lower-cased; its value the text after it, trimmed. Any other non-blank line is invalid. While an entry's value
// is open, a non-comment line indented deeper than the entry's line continues that value, whatever it holds; a
// header or an invalid line closes the value, and so does a line indented no deeper.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velquin
{

enum class IniLineKind { Blank, Comment, Section, Entry, Continuation, Invalid };

struct IniLine {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    IniLineKind kind = IniLineKind::Blank;
    /// The line as written, without its line end.
    std::string text;
    /// The line trimmed of surrounding white space.
    std::string stripped;
    /// Leading white space in code points (0 for a blank line) and in bytes.
    std::size_t indent = 0;
    std::size_t indent_bytes = 0;
    /// Section: its name as written. Entry: the key, trimmed and lower-cased.
    std::string name;
    /// Entry: the value on the key's own line, trimmed.
    std::string value;
    /// Continuation, and a blank line inside an open value: the index of the entry whose value it belongs to.
    std::size_t owner = kNone;
    /// Index of the section header above the line, or kNone before the first header.
    std::size_t header = kNone;
};

/// `text` without a leading UTF-8 byte-order mark.
std::string_view without_bom(std::string_view text);

/// The lines of `text` without their line ends; a line end at the very end starts no further line.
std::vector<std::string> split_ini_lines(std::string_view text);

/// Each line with its kind in context (see the grammar above).
std::vector<IniLine> lex_ini_lines(const std::vector<std::string>& lines);

/// Whether `key` can stand as a key of its own line and be found again by it: not empty, valid UTF-8, no control
/// characters or line breaks, no '=' or ':', no white space at either end, not starting with '#', ';' or '['.
bool is_ini_key(std::string_view key);

/// `value` without C0/C1 control characters, DEL and the Unicode line and paragraph separators: what is left can
/// never add a line.
std::string strip_control_characters(std::string_view value);

/// The section every key is read from.
inline constexpr std::string_view kIniDefaultSection = "DEFAULT";

} // namespace velquin
