#pragma once
// JSON reading and writing in the exact shapes the state files use.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velquin::json_io
{

using Json = nlohmann::ordered_json;

enum class Layout { OneLine, Indent2 };
enum class NonAscii { AsIs, Escaped };

/// Parses text, ignoring a leading UTF-8 byte-order mark. Throws std::runtime_error with the parser's
/// message on malformed input.
Json parse(std::string_view text);

/// Reads and parses a file (optional BOM). Throws std::runtime_error naming the path when it cannot be read
/// or parsed.
Json read_file(const std::string& path);

/// Serialises in Python json.dumps style: OneLine uses ", " and ": " separators; Indent2 uses 2-space
/// indentation with "," line ends and ": ". Non-ASCII characters are kept as UTF-8 or written as \uXXXX
/// escapes (surrogate pairs above U+FFFF). Keys keep their insertion order.
std::string dump(const Json& value, Layout layout, NonAscii non_ascii);

} // namespace velquin::json_io
