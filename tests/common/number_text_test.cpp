/*
 * Runs parse_digits_saturating over a table of texts: plain digits give their value, numbers too
 * large give the largest one, and anything else gives nothing.
 */
#include "common/number_text.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

TEST(ParseDigitsSaturating, DigitsOnlyAndSaturatingAtTheTop)
{
    constexpr unsigned long long MAX = std::numeric_limits<unsigned long long>::max();
    struct Row {
        const char* name;
        std::string text;
        std::optional<unsigned long long> value;
    };
    // The rows around MAX catch saturation that starts one too early or wraps to 0. Twenty-five
    // nines already overflow, yet the x after them must still give nothing, so scanning has to go
    // on after saturation.
    const std::vector<Row> rows = {
        {"single digit", "7", 7},
        {"leading zeros", "007", 7},
        {"zero", "0", 0},
        {"largest that fits", "18446744073709551615", MAX},
        {"one past the largest", "18446744073709551616", MAX},
        {"one below the largest", "18446744073709551614", MAX - 1},
        {"far too long", std::string(40, '9'), MAX},
        {"empty", "", std::nullopt},
        {"sign", "+3", std::nullopt},
        {"space", " 3", std::nullopt},
        {"underscore", "1_000", std::nullopt},
        {"letter after digits", "12a", std::nullopt},
        {"non-digit after saturation", std::string(25, '9') + "x", std::nullopt},
        {"full-width digit", "\xEF\xBC\x91", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parse_digits_saturating(row.text), row.value);
    }
}

} // namespace
} // namespace velquin
