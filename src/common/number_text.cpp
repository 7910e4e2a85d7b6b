/*
 * Turns text into integers, doubles and frame numbers, giving an absent result for malformed
 * input. The two signed parsers trim, take the sign off by hand because std::from_chars accepts a
 * minus but no plus, and drop underscores through one shared helper. A conversion counts only when
 * it consumes the whole text, so "12px" is refused rather than read as 12. The digits-only parser
 * does its own arithmetic so that it can saturate.
 */
#include "common/number_text.hpp"

#include "common/text.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace velquin
{

namespace
{

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/// Drops underscores that sit between two digits; absent when one is anywhere else.
std::optional<std::string> without_digit_underscores(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "1_000" becomes "1000"; "1__0" is refused because the first underscore's right neighbour
        // is no digit.
        if (s[i] != '_') {
            out.push_back(s[i]);
        } else if (i == 0 || i + 1 >= s.size() || !is_digit(s[i - 1]) || !is_digit(s[i + 1])) {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<long long> parse_int_text(std::string_view text)
{
    const auto cleaned = without_digit_underscores(text::trim(text));
    if (!cleaned || cleaned->empty()) {
        return std::nullopt;
    }
    std::string_view digits = *cleaned;
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || negative) {
        digits.remove_prefix(1);
    }
    // Without this check "+-5" would lose its plus and then convert as -5.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') {
        return std::nullopt;
    }
    // The minus goes back on before converting, so the smallest long long, whose magnitude does
    // not fit as a positive value, still parses.
    std::string signed_digits = (negative ? "-" : "") + std::string(digits);
    long long value = 0;
    const auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
    if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_float_text(std::string_view text)
{
    const std::string trimmed = text::trim(text);
    std::string_view body = trimmed;
    double sign = 1.0;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        sign = body.front() == '-' ? -1.0 : 1.0;
        body.remove_prefix(1);
    }
    const std::string word = text::ascii_lower(body);
    if (word == "inf" || word == "infinity") {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (word == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const auto cleaned = without_digit_underscores(body);
    // The sign is already gone, so a second one ("--5") must be stopped here; from_chars would
    // accept the minus.
    if (!cleaned || cleaned->empty() || !(is_digit(cleaned->front()) || cleaned->front() == '.')) {
        return std::nullopt;
    }
    // from_chars in fixed-or-scientific form takes no sign, hex or inf/nan here, as the configuration rules want.
    double value = 0.0;
    const char* first = cleaned->data();
    const char* last = first + cleaned->size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last || (error != std::errc() && error != std::errc::result_out_of_range)) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        value = std::strtod(cleaned->c_str(), nullptr); // overflow to infinity, underflow to zero, as Python does
    }
    return sign * value;
}

std::optional<unsigned long long> parse_digits_saturating(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (const char c : text) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        const auto d = static_cast<unsigned>(c - '0');
        // The limit is tested before multiplying, so nothing wraps. With 1844674407370955161 so
        // far, a next digit 5 gives exactly the maximum and 6 saturates. A saturated value stays
        // there, while later characters are still checked.
        value = value > (std::numeric_limits<unsigned long long>::max() - d) / 10
            ? std::numeric_limits<unsigned long long>::max()
            : value * 10 + d;
    }
    return value;
}

} // namespace velquin
