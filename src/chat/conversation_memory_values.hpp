#pragma once
// Lenient readers for values of the memory file. The control panel and older versions write the same file, so a
// field may hold another JSON type than the one this store writes; these readers decide what such a value means.

#include "common/json_io.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velquin::memory_values
{

using Json = json_io::Json;

/// Whether a stored flag is set: true, a non-zero number, or a non-empty text, list or object.
bool flag(const Json& value);

/// A stored integer: integers as they are, reals truncated toward zero, false/true as 0/1, and texts that hold a
/// decimal integer (blanks around it and a sign allowed). Absent for anything else. Out-of-range values saturate.
std::optional<long long> integer(const Json& value);

/// A stored text: texts as they are, numbers as their JSON form; null, flags, lists and objects give "".
std::string text(const Json& value);

/// The member `key` of an object read with `text`; "" when the value is not an object or lacks the member.
std::string member_text(const Json& object, std::string_view key);

/// Year, month, day, hour, minute, second of a memory time text ("%Y-%m-%d %H:%M:%S", local time). Accepts what
/// strptime with that layout accepts: one-digit fields, a run of white space between date and time. Absent when
/// the text does not parse or names no real date.
using TimeParts = std::array<int, 6>;
std::optional<TimeParts> parse_time_text(std::string_view text);

} // namespace velquin::memory_values
