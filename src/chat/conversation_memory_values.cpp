/*
 * Turns loosely typed JSON values into flags, integers, texts and date parts. An unsuited value
 * yields false, an empty string or no value rather than an error. `member_text` relies on `text`,
 * while `integer` and `parse_time_text` both hand digits to `integer_from_text` and so share its
 * trimming and overflow rules.
 */
#include "chat/conversation_memory_values.hpp"

#include "common/regex.hpp"
#include "common/text.hpp"

#include <cmath>
#include <limits>

namespace velquin::memory_values
{

namespace
{

constexpr long long kMax = std::numeric_limits<long long>::max();
constexpr long long kMin = std::numeric_limits<long long>::min();

std::optional<long long> integer_from_text(std::string_view raw)
{
    const std::string s = text::trim(raw);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Reached for blank text and for a lone sign, neither of which is a number.
    if (i == s.size()) {
        return std::nullopt;
    }
    long long value = 0;
    bool saturated = false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        const int digit = s[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. With 922337203685477580
        // read so far, a next digit 7 still fits and an 8 saturates. The loop then goes on, so a
        // later non-digit still makes the text invalid.
        if (!saturated && value > (kMax - digit) / 10) {
            saturated = true;
        }
        if (!saturated) {
            value = value * 10 + digit;
        }
    }
    if (saturated) {
        return negative ? kMin : kMax;
    }
    return negative ? -value : value;
}

bool is_leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table; the pattern in `parse_time_text` ensures that.
int days_in_month(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

} // namespace

bool flag(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return value.get<double>() != 0.0;
    case Json::value_t::string:
        // Only emptiness counts, so the texts "false" and "0" are set flags.
        return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    default:
        return false;
    }
}

std::optional<long long> integer(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<long long>(v);
    }
    case Json::value_t::number_float: {
        const double v = std::trunc(value.get<double>());
        // NaN must leave before the cast: it fails both range comparisons below, and converting it
        // to an integer is undefined.
        if (std::isnan(v)) {
            return std::nullopt;
        }
        // 2^63 is exactly representable; anything at or beyond it saturates.
        if (v >= 9223372036854775808.0) {
            return kMax;
        }
        // The comparison is strict because -2^63 itself fits in a `long long`.
        if (v < -9223372036854775808.0) {
            return kMin;
        }
        return static_cast<long long>(v);
    }
    case Json::value_t::string:
        return integer_from_text(value.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

std::string text(const Json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number()) {
        return json_io::dump(value, json_io::Layout::OneLine, json_io::NonAscii::AsIs);
    }
    return {};
}

std::string member_text(const Json& object, std::string_view key)
{
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    return it == object.end() ? std::string() : text(*it);
}

std::optional<TimeParts> parse_time_text(std::string_view value)
{
    // The alternatives and their order are those strptime uses for each field, so a text parses here exactly when
    // it parses there; a match must also use up the whole text.
    static const Regex kLayout("(*LF)([0-9]{4})-(1[0-2]|0[1-9]|[1-9])-(3[01]|[12][0-9]|0[1-9]|[1-9]| [1-9])"
                               "[\\s\\x{1c}-\\x{1f}\\x{85}]+"
                               "(2[0-3]|[0-1][0-9]|[0-9]):([0-5][0-9]|[0-9]):(6[0-1]|[0-5][0-9]|[0-9])");
    const auto m = kLayout.match(value);
    // The pattern has no end anchor, so extra characters after the seconds are caught by comparing
    // the match end with the length.
    if (!m || m->end() != value.size()) {
        return std::nullopt;
    }
    TimeParts parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The dereference relies on the pattern: each group holds one to four digits. The day may
        // carry a leading blank, which `integer_from_text` trims.
        parts[i] = static_cast<int>(*integer_from_text(m->str(i + 1)));
    }
    const auto [year, month, day, hour, minute, second] = parts;
    (void)hour;
    (void)minute;
    // A calendar date and time of day must exist: no year 0, no 30 February, no leap seconds.
    if (year < 1 || day > days_in_month(year, month) || second > 59) {
        return std::nullopt;
    }
    return parts;
}

} // namespace velquin::memory_values
