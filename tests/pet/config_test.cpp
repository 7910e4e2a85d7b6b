/*
 * Turns short INI texts into a PetConfig and checks the typed values that come out. The converters
 * for modes, switches and opacity are lenient: unknown text gives a default, and an opacity out of
 * range is clamped. The number readers are strict instead and throw ConfigError for text that is
 * not a number of the wanted kind. The path rules run against real temporary folders, because a
 * path is accepted only if it exists.
 */
#include "channel/state_paths.hpp"
#include "pet/config.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

// The body is placed under a [DEFAULT] header, so it consists of plain KEY=value lines. "t.ini" is
// only the name handed to the parser; no file is read.
PetConfig config_with(const std::string& body)
{
    return PetConfig(IniFile::parse("[DEFAULT]\n" + body, "t.ini"));
}

TEST(ValueParsers, ToBool)
{
    // An absent text (nullopt) is kept apart from an empty one, although both end in the fallback.
    struct Row {
        std::optional<std::string> text;
        bool fallback;
        bool expected;
    };
    // Recognised words ignore case and outer spaces and override the fallback, so those rows use
    // the opposite fallback. Unknown text returns the fallback, which is why "maybe" appears with
    // both. "2" does not count as true, as a nonzero number might.
    const std::vector<Row> rows = {
        {std::nullopt, true, true},
        {std::nullopt, false, false},
        {"1", false, true},
        {" Yes ", false, true},
        {"ON", false, true},
        {"y", false, true},
        {"true", false, true},
        {"Off", true, false},
        {"N", true, false},
        {"0", true, false},
        {"FALSE", true, false},
        {"", true, true},
        {"maybe", true, true},
        {"maybe", false, false},
        {"2", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.value_or("<absent>"));
        EXPECT_EQ(_to_bool(row.text, row.fallback), row.expected);
    }
}

TEST(ValueParsers, Opacity)
{
    // Numbers above 1 are percentages and the rest are fractions, so "98" is 0.98 but "1" is fully
    // opaque, not 0.01. The result is then held between 0.35 and 1.0: "20" becomes 0.20 and is
    // raised to 0.35, "150" becomes 1.5 and is lowered to 1.0. Text without a usable number, "nan"
    // included, gives 0.98.
    const std::vector<std::pair<std::string, double>> rows = {
        {"98", 0.98},
        {"1", 1.0},
        {"0.5", 0.5},
        {"20", 0.35},
        {"150", 1.0},
        {"0.1", 0.35},
        {" 75 ", 0.75},
        {"abc", 0.98},
        {"", 0.98},
        {"nan", 0.98},
    };
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value);
        EXPECT_DOUBLE_EQ(_opacity_from_config(config_with("PET_OPACITY=" + value + "\n")), expected);
    }
    EXPECT_DOUBLE_EQ(_opacity_from_config(PetConfig()), 0.98);
}

TEST(ValueParsers, ActivityModeAndMotionDetail)
{
    // English and Chinese synonyms share one result, and unknown or empty text falls back to
    // normal.
    const std::vector<std::pair<std::string, std::string>> modes = {{"活泼", "lively"},
        {"LIVELY ", "lively"},
        {"active", "lively"},
        {"calm", "quiet"},
        {"安静", "quiet"},
        {"Companion", "normal"},
        {"正常", "normal"},
        {"hyper", "normal"},
        {"", "normal"}};
    for (const auto& [value, expected] : modes) {
        SCOPED_TRACE(value);
        EXPECT_EQ(_activity_mode_from_config(config_with("PET_ACTIVITY_MODE=" + value + "\n")), expected);
    }
    // The same word can mean something else here than as an activity mode: "normal" gives natural
    // and "lively" gives expressive. Unknown text falls back to stable, the quietest of the three.
    const std::vector<std::pair<std::string, std::string>> details = {{"normal", "natural"},
        {"Smooth", "natural"},
        {"自然", "natural"},
        {"lively", "expressive"},
        {"明显", "expressive"},
        {"soft", "stable"},
        {"稳定", "stable"},
        {"wild", "stable"}};
    for (const auto& [value, expected] : details) {
        SCOPED_TRACE(value);
        EXPECT_EQ(_motion_detail_from_config(config_with("PET_MOTION_DETAIL=" + value + "\n")), expected);
    }
    EXPECT_EQ(_activity_mode_from_config(PetConfig()), "normal");
    EXPECT_EQ(_motion_detail_from_config(PetConfig()), "stable");
}

TEST(ValueParsers, Screens)
{
    // Only "primary", in any case and with outer spaces, limits the pet to one screen; an unknown
    // word means all screens.
    const std::vector<std::pair<std::string, ScreensMode>> rows = {{"primary", ScreensMode::primary},
        {" Primary ", ScreensMode::primary},
        {"all", ScreensMode::all},
        {"", ScreensMode::all},
        {"second", ScreensMode::all}};
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(_screens_mode_from_config(config_with("PET_SCREENS=" + value + "\n")), expected);
    }
    EXPECT_EQ(_screens_mode_from_config(PetConfig()), ScreensMode::all);
}

TEST(ValueParsers, TopmostAndIdleBreatheDefaults)
{
    // Present but unusable values behave like a missing key and leave the caller's default in
    // force.
    EXPECT_TRUE(config_with("PET_TOPMOST=sometimes\n").boolean("PET_TOPMOST", true));
    EXPECT_TRUE(config_with("PET_TOPMOST=\n").boolean("PET_TOPMOST", true));
    EXPECT_FALSE(config_with("PET_TOPMOST=oFF\n").boolean("PET_TOPMOST", true));
    EXPECT_FALSE(_idle_breathe_from_config(PetConfig()));
    EXPECT_TRUE(_idle_breathe_from_config(config_with("PET_IDLE_BREATHE=yes\n")));
}

TEST(ValueParsers, FreeRoamIsOffUnlessTurnedOn)
{
    EXPECT_FALSE(_free_roam_from_config(PetConfig()));
    // An unknown word must not switch roaming on, so the fallback here is off.
    EXPECT_FALSE(_free_roam_from_config(config_with("PET_FREE_ROAM=perhaps\n")));
    EXPECT_TRUE(_free_roam_from_config(config_with("PET_FREE_ROAM=On\n")));
    EXPECT_FALSE(_free_roam_from_config(config_with("PET_FREE_ROAM=0\n")));
}

TEST(ConfigNumbers, IntegerKeys)
{
    EXPECT_EQ(PetConfig().integer("PET_SIZE", 160), 160);
    EXPECT_EQ(config_with("PET_SIZE= 200 \n").integer("PET_SIZE", 160), 200);
    // Negative numbers pass: integer() checks the form of the text, not whether the value makes
    // sense as a size.
    EXPECT_EQ(config_with("PET_SIZE=-5\n").integer("PET_SIZE", 160), -5);
    // An empty value throws here, whereas text_or_default() treats it as missing. "12.5" and "1e3"
    // are refused instead of being cut to an integer.
    for (const char* bad : {"big", "", "12.5", "1e3", "0x10"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(config_with(std::string("PET_SIZE=") + bad + "\n").integer("PET_SIZE", 160), ConfigError);
    }
    EXPECT_DOUBLE_EQ(config_with("DEEPSEEK_TIMEOUT=7.5\n").real("DEEPSEEK_TIMEOUT", 6.0), 7.5);
    EXPECT_THROW(config_with("DEEPSEEK_TIMEOUT=soon\n").real("DEEPSEEK_TIMEOUT", 6.0), ConfigError);
}

TEST(ConfigNumbers, PythonStyleNumberText)
{
    // An underscore is allowed singly between digits, as in Python; doubled or leading ones make
    // the text invalid.
    EXPECT_EQ(parse_int_text("1_000"), 1000);
    EXPECT_EQ(parse_int_text("+7"), 7);
    // U+3000 is the full-width space common in Chinese text; it is trimmed like an ordinary blank.
    EXPECT_EQ(parse_int_text("\u3000 42\t"), 42);
    EXPECT_EQ(parse_int_text("1__0"), std::nullopt);
    EXPECT_EQ(parse_int_text("_1"), std::nullopt);
    // About 1e20, beyond the 64-bit range of roughly 9.2e18: the answer is no value, not a wrapped
    // or capped one.
    EXPECT_EQ(parse_int_text("99999999999999999999"), std::nullopt);
    EXPECT_EQ(parse_float_text("1e2"), 100.0);
    EXPECT_EQ(parse_float_text(".5"), 0.5);
    EXPECT_EQ(parse_float_text("5."), 5.0);
    // Infinity counts as a parsed number, so a caller needing a finite value has to check for that
    // itself.
    EXPECT_TRUE(std::isinf(*parse_float_text("-Infinity")));
    // strtod would accept hexadecimal text, but this parser does not.
    EXPECT_EQ(parse_float_text("0x10"), std::nullopt);
    EXPECT_EQ(parse_float_text("1e"), std::nullopt);
    EXPECT_EQ(parse_float_text("."), std::nullopt);
}

TEST(ConfigText, EmptyTextKeysTakeDefault)
{
    // An empty value counts as missing for text_or_default(), so the built-in prompt is used.
    // text() returns the value with its outer spaces removed.
    const PetConfig config = config_with("PERSONA_PROMPT=\nREPLY_STYLE=  warm \n");
    EXPECT_EQ(config.text_or_default("PERSONA_PROMPT", "built-in"), "built-in");
    EXPECT_EQ(config.text_or_default("MISSING", "d"), "d");
    EXPECT_EQ(config.text("REPLY_STYLE"), "warm");
}

// Gives each test its own program and home folders, so relative and "~" paths resolve inside them
// and not in the real home. The folders are members and therefore last as long as the test.
class NormalizePath : public ::testing::Test
{
protected:
    NormalizePath()
    {
        platform.program_folder = program.str();
        platform.home = home.str();
        // These have to exist, because _normalize_path returns no value for a path that leads
        // nowhere.
        program.mkdir("assets/model_gf");
        home.mkdir("models/x");
    }
    testing::TempDir program;
    testing::TempDir home;
    Platform platform;
};

TEST_F(NormalizePath, Rules)
{
    const StatePaths paths(platform);
    // Made canonical because the temporary folder may itself be reached through a symbolic link,
    // which would make a plain comparison fail.
    const std::string model = std::filesystem::canonical(program.child("assets/model_gf")).string();
    const std::string home_model = std::filesystem::canonical(home.child("models/x")).string();
    EXPECT_EQ(_normalize_path(std::nullopt, paths), std::nullopt);
    EXPECT_EQ(_normalize_path("", paths), std::nullopt);
    // Only quotes and spaces: nothing is left after stripping, so this counts as not set.
    EXPECT_EQ(_normalize_path("  \"\"  ", paths), std::nullopt);
    // Relative paths start at the program folder, whatever the current working directory is.
    EXPECT_EQ(_normalize_path("assets/model_gf", paths), model);
    EXPECT_EQ(_normalize_path("\"assets/model_gf\"", paths), model);
    EXPECT_EQ(_normalize_path(" '" + model + "' ", paths), model);
    // Quotes are removed in layers, first the double and then the single pair.
    EXPECT_EQ(_normalize_path("\"'" + model + "'\"", paths), model);
    EXPECT_EQ(_normalize_path("~/models/x", paths), home_model);
    EXPECT_EQ(_normalize_path("assets/../assets/model_gf", paths), model);
    EXPECT_EQ(_normalize_path("assets/nothing_here", paths), std::nullopt);
}

} // namespace
} // namespace velquin
