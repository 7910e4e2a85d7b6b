#pragma once
// JSON reading and writing in the exact shapes the state files use.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velquin::json_io
{

using Json = nlohmann::ordered_json;

enum class Layout { OneLine, Indent2 };
enum class NonAscii { AsIs, Escaped };

/// Deepest nesting of lists and objects that `parse` accepts (about Python's default recursion limit).
inline constexpr std::size_t MAX_NESTING = 1000;

/// Parses text, ignoring a leading UTF-8 byte-order mark. Throws std::runtime_error with the parser's
/// message on malformed input, and with "JSON document nested deeper than 1000 levels" for deeper nesting.
Json parse(std::string_view text);

/// Reads and parses a regular file of at most `max_bytes` (optional BOM). Throws std::runtime_error naming the
/// path when it cannot be read or parsed (a FileReadError when it is missing, not a regular file or too large).
Json read_file(const std::string& path, std::size_t max_bytes = SIZE_MAX);

/// Serialises in Python json.dumps style: OneLine uses ", " and ": " separators; Indent2 uses 2-space
/// indentation with "," line ends and ": ". Non-ASCII characters are kept as UTF-8 or written as \uXXXX
/// escapes (surrogate pairs above U+FFFF). Keys keep their insertion order.
std::string dump(const Json& value, Layout layout, NonAscii non_ascii);

} // namespace velquin::json_io
