#pragma once
// UTF-8 text helpers. Wherever a rule counts or cuts "characters" it means Unicode code points.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::text
{

/// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

/// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);
std::string encode_code_point(char32_t cp);

/// Number of code points.
std::size_t char_count(std::string_view s);

/// The first `n` code points (Python's s[:n]).
std::string cut_chars(std::string_view s, std::size_t n);

/// Code points [start, start + count) (Python's s[start:start+count]).
std::string substr_chars(std::string_view s, std::size_t start, std::size_t count = std::string::npos);

/// Python's str.isspace() for one code point.
bool is_space(char32_t cp);

/// Python's str.strip() / lstrip() / rstrip() without arguments (Unicode white space).
std::string trim(std::string_view s);
std::string trim_left(std::string_view s);
std::string trim_right(std::string_view s);

/// Strips any of the code points in `chars` from both ends (Python's s.strip(chars)).
std::string strip_chars(std::string_view s, std::u32string_view chars);

/// Unicode lower-casing (full, like Python's str.lower()).
std::string lower(std::string_view s);

/// ASCII-only lower-casing, for identifiers and option names.
std::string ascii_lower(std::string_view s);

/// NFKC normalisation; invalid input is returned unchanged.
std::string nfkc(std::string_view s);

/// Replaces every run of Unicode white space with one ASCII blank and trims the ends.
std::string collapse_spaces(std::string_view s);

/// Splits on the exact separator (Python's s.split(sep)).
std::vector<std::string> split(std::string_view s, std::string_view separator);

/// Joins with the separator.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

/// Replaces every occurrence of `from` (non-empty) with `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

/// Makes text safe for output in UTF-8: invalid bytes become U+FFFD, never an error.
std::string sanitize_utf8(std::string_view s);

} // namespace velquin::text
