#pragma once
// Numbers written as text in the configuration file, the command file and the environment, read the way the
// configuration's own rules read them; and the frame numbers in picture file names.

#include <optional>
#include <string_view>

namespace velquin
{

/// Surrounding Unicode white space, an optional sign, ASCII digits with single underscores between them.
/// Absent when the text is not such a number or does not fit.
std::optional<long long> parse_int_text(std::string_view text);

/// Decimal text with optional fraction and exponent (single underscores between digits allowed), or "inf",
/// "infinity", "nan" in any case. Overflow gives infinity. Absent otherwise.
std::optional<double> parse_float_text(std::string_view text);

/// One or more ASCII digits and nothing else (no sign, space or underscore), as frame numbers are written in
/// picture file names. A value past the largest unsigned long long saturates to it, so such a frame still sorts
/// after every other. Absent when the text is empty or holds anything but digits.
std::optional<unsigned long long> parse_digits_saturating(std::string_view text);

} // namespace velquin
