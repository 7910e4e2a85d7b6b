/*
 * Settles which configuration text the parser accepts, which it refuses, and how loading from disk
 * behaves. Accepted text goes through a parse and one lookup per row; refused text must end in a
 * ConfigError whose message holds a given part. On disk, a missing file counts as an empty
 * configuration, while something unfit standing at the name is an error that tells its path.
 */
#include "channel/ini_file.hpp"
#include "common/regular_file.hpp"
#include "support/hostile_files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace velquin
{
namespace
{

struct IniCase {
    // Becomes part of the test's name through the generator below, so it must be unique and made
    // of letters, digits and underscores.
    const char* name;
    const char* text;
    // The lookup ignores case: PET_SIZE finds `pet_size`, and `pet_activity_mode` finds
    // PET_ACTIVITY_MODE.
    const char* key;
    // No value means the key was not found, which differs from a key with nothing after its
    // separator: that one gives an empty string.
    std::optional<std::string> expected;
};

// Holds no state; it only ties the test body to its rows.
class IniDialect : public ::testing::TestWithParam<IniCase>
{
};

TEST_P(IniDialect, ReadsValue)
{
    const auto& row = GetParam();
    const IniFile ini = IniFile::parse(row.text, "pet_config.ini");
    EXPECT_EQ(ini.get(row.key), row.expected);
}

// A line is cut at its first separator, so in the URL row the later ":" and "=" stay in the value.
// Deeper indented lines join the value with line breaks. A blank line is kept only if more of the
// value follows: "a", blank, "  b" gives "a\n\nb", while blank lines at the end are dropped. A
// comment inside a value leaves no trace, not even an empty line.
INSTANTIATE_TEST_SUITE_P(Rows,
    IniDialect,
    ::testing::Values(IniCase{"plain", "[DEFAULT]\nPET_SIZE=200\n", "PET_SIZE", "200"},
        IniCase{"bom", "\xEF\xBB\xBF[DEFAULT]\nPET_SIZE=200\n", "PET_SIZE", "200"},
        IniCase{"lower_case_key_in_file", "[DEFAULT]\npet_size = 180\n", "PET_SIZE", "180"},
        IniCase{"colon_separator", "[DEFAULT]\nPET_SIZE : 190\n", "PET_SIZE", "190"},
        IniCase{"first_separator_wins",
            "[DEFAULT]\nDEEPSEEK_BASE_URL=https://x:1/a=b\n",
            "DEEPSEEK_BASE_URL",
            "https://x:1/a=b"},
        IniCase{"blanks_trimmed", "[DEFAULT]\n  REPLY_STYLE  =   warm  \n", "REPLY_STYLE", "warm"},
        IniCase{"empty_value", "[DEFAULT]\nMEMORY_PATH=\n", "MEMORY_PATH", ""},
        IniCase{"hash_comment", "[DEFAULT]\n# PET_SIZE=1\nPET_SIZE=2\n", "PET_SIZE", "2"},
        IniCase{"semicolon_comment", "[DEFAULT]\n  ; note\nPET_SIZE=3\n", "PET_SIZE", "3"},
        IniCase{"no_inline_comment", "[DEFAULT]\nPERSONA_PROMPT=hi # there\n", "PERSONA_PROMPT", "hi # there"},
        IniCase{"continuation_joined",
            "[DEFAULT]\nPERSONA_PROMPT=line one\n  line two\n\tline three\nX=1\n",
            "PERSONA_PROMPT",
            "line one\nline two\nline three"},
        IniCase{"blank_line_inside_value", "[DEFAULT]\nPERSONA_PROMPT=a\n\n  b\n", "PERSONA_PROMPT", "a\n\nb"},
        IniCase{"trailing_blank_lines_dropped", "[DEFAULT]\nPERSONA_PROMPT=a\n  b\n\n\n", "PERSONA_PROMPT", "a\nb"},
        IniCase{"comment_inside_value_skipped", "[DEFAULT]\nPERSONA_PROMPT=a\n  # c\n  b\n", "PERSONA_PROMPT", "a\nb"},
        IniCase{"same_indent_is_new_key", "[DEFAULT]\n  A=1\n  B=2\n", "A", "1"},
        IniCase{"crlf_line_ends", "[DEFAULT]\r\nPET_SIZE=210\r\n", "PET_SIZE", "210"},
        IniCase{"other_section_not_read", "[DEFAULT]\nA=1\n[other]\nPET_SIZE=5\n", "PET_SIZE", std::nullopt},
        IniCase{"default_after_other", "[other]\nPET_SIZE=5\n[DEFAULT]\nPET_SIZE=6\n", "PET_SIZE", "6"},
        IniCase{"chinese_value", "[DEFAULT]\nPET_ACTIVITY_MODE=活泼\n", "pet_activity_mode", "活泼"},
        IniCase{"missing_key", "[DEFAULT]\n", "PET_SIZE", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct BadIniCase {
    const char* name;
    std::string text;
    // The message must contain this part, not equal it. The rows on duplicates show that keys
    // differing only in case clash, and that opening [DEFAULT] a second time does not allow a key
    // to be set again.
    const char* message_part;
};

TEST(IniDialectErrors, RejectsMalformedFiles)
{
    const std::vector<BadIniCase> rows = {
        {"key_before_section", "PET_SIZE=100\n[DEFAULT]\n", "no section headers"},
        {"duplicate_key", "[DEFAULT]\nPET_SIZE=1\nPET_SIZE=2\n", "already exists"},
        {"duplicate_key_other_case", "[DEFAULT]\nPET_SIZE=1\npet_size=2\n", "'pet_size'"},
        {"duplicate_across_default_headers", "[DEFAULT]\nA=1\n[DEFAULT]\nA=2\n", "already exists"},
        {"duplicate_section", "[x]\nA=1\n[x]\n", "section 'x' already exists"},
        {"line_without_separator", "[DEFAULT]\njust words\n", "parsing errors"},
        {"invalid_utf8", "[DEFAULT]\nPERSONA_PROMPT=\xff\xfe\n", "utf-8"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            IniFile::parse(row.text, "cfg.ini");
            // Reached only when the parse did not throw. It records a failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(row.message_part), std::string::npos) << error.what();
        }
    }
}

TEST(IniFileLoad, AnythingButARegularFileOfSensibleSizeIsABrokenConfigurationNamedInTheError)
{
    testing::TempDir dir;
    const std::string path = dir.child("pet_config.ini");
    for (const auto& row : testing::hostile_cases()) {
        SCOPED_TRACE(row.name);
        // One byte above the limit is the smallest size that has to be refused. The cases follow
        // one another at the same path.
        testing::plant_hostile(row.kind, path, file_limit::CONFIG + 1);
        try {
            IniFile::load(path);
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

TEST(IniFileLoad, MissingFileGivesDefaults)
{
    testing::TempDir dir;
    // An absent file does not throw, unlike the cases above, so a first start needs no
    // configuration.
    EXPECT_TRUE(IniFile::load(dir.child("absent.ini")).defaults().empty());
    const std::string path = dir.write("pet_config.ini", "[DEFAULT]\nPET_SIZE=111\n");
    EXPECT_EQ(IniFile::load(path).get("pet_size"), "111");
}

} // namespace
} // namespace velquin
