#pragma once
// Line editing of pet_config.ini: one key changes, everything else of the file (comments, other keys, their order
// and spelling) stays as the user wrote it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin::panel
{

/// Ordered key → value pairs, written in this order.
using ConfigValues = std::vector<std::pair<std::string, std::string>>;

/// `text` with `key` set to `value`, as the configuration reader will read it back (the lines are those of the
/// shared INI grammar, channel/ini_lexer.hpp):
/// - line ends become LF, a leading byte-order mark goes; without a "[DEFAULT]" header the text gains one at the top;
/// - the key's line is the entry of the [DEFAULT] part whose key equals `key` in any letter case, indented or not,
///   with or without blanks before the separator (the reader takes all of these for the same key). The first
///   becomes "KEY=value" (unindented; it keeps its old indentation when the next setting line is indented, which
///   would otherwise turn into a continuation of its value); later ones are dropped, and so are the deeper
///   indented lines that continued their old values;
/// - empty lines before the first output line are dropped; a key not found is appended as the last line, or, when
///   the file ends in another section, after the last line of the last [DEFAULT] part;
/// - trailing white space of the whole text goes, and it ends with exactly one LF.
/// Control characters (line breaks included) are removed from `value`, so a value can never add another line.
/// Throws std::invalid_argument when `key` cannot be a key of its own line (is_ini_key).
std::string set_ini_value(std::string_view text, std::string_view key, std::string_view value);

/// Raw text of the file, a leading byte-order mark removed; "[DEFAULT]\n" when the file does not exist.
/// Throws std::runtime_error when it exists but cannot be read.
std::string read_config_text(const std::string& path);

/// Creates the parent folder and writes `text` as UTF-8 without byte-order mark, through a temporary file that
/// replaces the old one in one step (keeping its permissions; a symbolic link stays a link and the file it
/// leads to is replaced the same way).
/// Throws std::runtime_error with the reason.
void write_config_text(const std::string& path, std::string_view text);

/// Reads the file once, sets every pair in order, writes once. A file the pet's reader rejects is first repaired
/// (repair_config_text), and nothing is written unless the result is accepted. Throws std::runtime_error on a read
/// or write error, or with the Chinese reason when the result would still be refused.
void set_config_values(const std::string& path, const ConfigValues& values);

} // namespace velquin::panel
