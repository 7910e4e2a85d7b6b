#include "channel/ini_file.hpp"
#include "common/text.hpp"
#include "panel/config_text.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace velquin::panel
{
namespace
{

struct EditCase {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

TEST(SetIniValue, EditsOnlyTheKeysLine)
{
    const EditCase cases[] = {
        {"replaces in place",
            "[DEFAULT]\nPET_SIZE=160\nREPLY_STYLE=warm\n",
            "PET_SIZE",
            "200",
            "[DEFAULT]\nPET_SIZE=200\nREPLY_STYLE=warm\n"},
        {"appends after one empty line",
            "[DEFAULT]\nPET_SIZE=160\n",
            "PET_OPACITY",
            "90",
            "[DEFAULT]\nPET_SIZE=160\n\nPET_OPACITY=90\n"},
        {"adds the header", "PET_SIZE=160\n", "PET_SIZE", "200", "[DEFAULT]\nPET_SIZE=200\n"},
        // Section names are case-sensitive to the reader: "[default]" is another section, which it never reads.
        {"header in another case is another section", "[default]\nA=1\n", "A", "2", "[DEFAULT]\nA=2\n[default]\nA=1\n"},
        {"later duplicates dropped",
            "[DEFAULT]\nPET_SIZE=100\nX=1\nPET_SIZE=120\n",
            "PET_SIZE",
            "200",
            "[DEFAULT]\nPET_SIZE=200\nX=1\n"},
        {"comment kept, indented key taken",
            "[DEFAULT]\n# PET_SIZE=100\n;PET_SIZE=90\n  PET_SIZE=120\n",
            "PET_SIZE",
            "200",
            "[DEFAULT]\n# PET_SIZE=100\n;PET_SIZE=90\nPET_SIZE=200\n"},
        {"CRLF and lone CR become LF",
            "[DEFAULT]\r\nPET_SIZE=160\r\nA=1\rB=2\r\n",
            "PET_SIZE",
            "200",
            "[DEFAULT]\nPET_SIZE=200\nA=1\nB=2\n"},
        {"leading empty lines dropped, inner kept", "\n\n[DEFAULT]\n\nA=1\n", "A", "2", "[DEFAULT]\n\nA=2\n"},
        {"trailing blank lines collapse to one LF", "[DEFAULT]\nA=1\n\n\n   \n", "A", "2", "[DEFAULT]\nA=2\n"},
        {"other spellings are the same key",
            "[DEFAULT]\npet_size = 100\nPet_Size: 120\nPET_SIZEX=7\n",
            "PET_SIZE",
            "200",
            "[DEFAULT]\nPET_SIZE=200\nPET_SIZEX=7\n"},
        {"the old value's continuation lines go",
            "[DEFAULT]\nPET_SIZE=100\n    120\n\n# note\n    140\nA=1\n",
            "PET_SIZE",
            "200",
            "[DEFAULT]\nPET_SIZE=200\n\n# note\nA=1\n"},
        {"indented settings after it stay settings",
            "[DEFAULT]\n  PET_SIZE=160\n    170\n  # note\n  PET_OPACITY=90\n",
            "PET_SIZE",
            "200",
            "[DEFAULT]\n  PET_SIZE=200\n  # note\n  PET_OPACITY=90\n"},
        {"empty file", "", "A", "1", "[DEFAULT]\n\nA=1\n"},
        // Found by fuzzing: a header indented under the key is part of its old value and goes with it, so the
        // result needs a header of its own (a second edit used to add it).
        {"header inside the old value", "A=1\n  [DEFAULT]\n", "A", "2", "[DEFAULT]\nA=2\n"},
        // Found by fuzzing: an indented later duplicate is dropped, so it cannot keep the key line indented.
        {"dropped duplicate decides no indentation", "[DEFAULT]\n A=1\n A=2\n", "A", "3", "[DEFAULT]\nA=3\n"},
        // Found by fuzzing: a U+FEFF that the dropped empty lines bring to the start would be taken for a
        // byte-order mark by the next edit.
        {"no byte-order mark made of a later line", "\n\xEF\xBB\xBFx\n[DEFAULT]\n", "A", "1", "x\n[DEFAULT]\n\nA=1\n"},
        {"value with line breaks cannot add a key",
            "[DEFAULT]\nA=1\n",
            "DEEPSEEK_API_KEY",
            "sk-1\nPET_SIZE=999\r\x7f",
            "[DEFAULT]\nA=1\n\nDEEPSEEK_API_KEY=sk-1PET_SIZE=999\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(set_ini_value(row.before, row.key, row.value), row.after);
    }
}

TEST(SetIniValue, ResultAlwaysParsesWithOneSettingPerKey)
{
    // Files the configuration reader rejects for a key given twice must come out readable after one edit.
    const std::string before = "[DEFAULT]\nPET_SIZE=100\n  pet_size : 120\nREPLY_STYLE=warm\n";
    // Three lines have to become two settings: the first PET_SIZE takes the new value, and the
    // indented one in lower case must neither remain as a duplicate nor be read as part of the
    // value.
    const std::string after = set_ini_value(before, "PET_SIZE", "200");
    const IniFile parsed = IniFile::parse(after, "pet_config.ini");
    EXPECT_EQ(parsed.get("PET_SIZE"), "200");
    EXPECT_EQ(parsed.get("REPLY_STYLE"), "warm");
}

// Found by fuzzing: the key line written unindented made the indented line after it part of its value, and a
// second identical edit then dropped that line. Every other setting must read the same after an edit, and editing
// again must change nothing.
TEST(SetIniValue, EditKeepsTheOtherSettingsAndIsStable)
{
    // The text is built in pieces because a plain literal would end at its first zero byte, and
    // because "\x05" directly followed by "5" would be read as one longer escape.
    const std::string fuzzed = "SIZE\n200\n[DEF\xc1ULT]\n\x1dSIZE=1OI\xa2TY: 96\n#sizdefausize cent\n; comment)"
        + std::string(7, '\0') + " /\x05" + "5\n# comment\n;eeeeeee co \x01~)zed\n\tthird\n";
    // Cuts off the first nine bytes, the two lines "SIZE" and "200", so the text starts at the
    // damaged header.
    const std::string once = set_ini_value(fuzzed.substr(9), "SIZE", "200");
    EXPECT_EQ(set_ini_value(once, "SIZE", "200"), once);

    // All settings are indented alike. The edited line has to keep its two spaces, or the reader
    // would take the lines below it as more of PET_SIZE's value.
    const std::string before = "[DEFAULT]\n  PET_SIZE=160\n  PET_OPACITY=90\n  REPLY_STYLE=warm\n";
    const std::string after = set_ini_value(before, "PET_SIZE", "200");
    const IniFile parsed = IniFile::parse(after, "pet_config.ini");
    EXPECT_EQ(parsed.get("PET_SIZE"), "200");
    EXPECT_EQ(parsed.get("PET_OPACITY"), "90");
    EXPECT_EQ(parsed.get("REPLY_STYLE"), "warm");
    EXPECT_EQ(set_ini_value(after, "PET_SIZE", "200"), after);
}

// The editor and the reader stand on one grammar: whatever a readable file holds, the reader finds exactly the
// value just written, and every other setting as it was.
TEST(SetIniValue, TheReaderReadsBackWhatWasWritten)
{
    struct Case {
        const char* name;
        std::string before;
        const char* key;
        const char* value;
        const char* read; // what the reader finds for the key afterwards
    };
    const Case cases[] = {
        {"plain file", "[DEFAULT]\nA=1\nB=2\n", "B", "3", "3"},
        {"key line continues another value", "[DEFAULT]\nP=one\n  A=2\n", "A", "5", "5"},
        {"appended while another section ends the file", "[DEFAULT]\nA=1\n\n[other]\nB=2\n", "B", "3", "3"},
        {"only another section", "# mine\n[other]\nB=2\n", "B", "3", "3"},
        {"indented header of another section", "[DEFAULT]\n  A=1\n  [other]\nB=2\n", "C", "3", "3"},
        {"same key in another section is not the key", "[other]\nA=1\n[DEFAULT]\nB=2\n", "A", "9", "9"},
        {"byte-order mark", "\xEF\xBB\xBF[DEFAULT]\nA=1\n", "A", "2", "2"},
        {"value trimmed and cleaned", "[DEFAULT]\n", "A", "  x\ty\n ", "xy"},
        {"value with separators and brackets", "[DEFAULT]\n", "A", "[b]=c: d", "[b]=c: d"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const IniFile before = IniFile::parse(row.before, "before.ini");
        const std::string edited = set_ini_value(row.before, row.key, row.value);
        const IniFile after = IniFile::parse(edited, "after.ini");
        EXPECT_EQ(after.get(row.key), row.read) << edited;
        for (const auto& [key, value] : before.defaults()) {
            if (key != text::lower(row.key)) {
                EXPECT_EQ(after.get(key), value) << key << " in\n" << edited;
            }
        }
        EXPECT_EQ(after.defaults().size(), before.defaults().size() + (before.get(row.key) ? 0 : 1));
    }
}

TEST(SetIniValue, RefusesAKeyNoLineCanHold)
{
    for (const char* key : {"", " A", "A ", "A=B", "A:B", "#A", ";A", "[A]", "A\nB", "\xFF"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(set_ini_value("[DEFAULT]\n", key, "1"), std::invalid_argument);
    }
    EXPECT_EQ(set_ini_value("[DEFAULT]\n", "Ä B", "1"), "[DEFAULT]\n\nÄ B=1\n");
}

TEST(ConfigFile, ReadWriteAndSetSeveralValues)
{
    testing::TempDir dir;
    const std::string path = dir.child("state/pet_config.ini");
    // Neither the file nor its folder exists yet. Reading gives a bare header instead of failing,
    // and the write below creates both.
    EXPECT_EQ(read_config_text(path), "[DEFAULT]\n");

    set_config_values(path, {{"PET_SIZE", "200"}, {"PET_OPACITY", "90"}});
    // The values are set one after the other on the same text, so each new key brings its own
    // empty line.
    EXPECT_EQ(testing::TempDir::read_path(path), "[DEFAULT]\n\nPET_SIZE=200\n\nPET_OPACITY=90\n");

    dir.write("state/pet_config.ini", "\xEF\xBB\xBF[DEFAULT]\r\nPET_SIZE=160\r\n# mine\r\n");
    // Reading removes the byte order mark but keeps the CRLF line ends; they become LF only with
    // the edit below.
    EXPECT_EQ(read_config_text(path), "[DEFAULT]\r\nPET_SIZE=160\r\n# mine\r\n");
    set_config_values(path, {{"PET_SIZE", "180"}});
    EXPECT_EQ(testing::TempDir::read_path(path), "[DEFAULT]\nPET_SIZE=180\n# mine\n");
}

TEST(ConfigFile, WriteFailureReachesTheCaller)
{
    testing::TempDir dir;
    // A plain file in the folder's place makes the write fail for every user, even one whom file
    // permissions do not stop.
    dir.write("blocker", "a file where a folder should be");
    EXPECT_THROW(set_config_values(dir.child("blocker/pet_config.ini"), {{"A", "1"}}), std::runtime_error);
}

} // namespace
} // namespace velquin::panel

namespace velquin::panel
{
namespace
{

TEST(ConfigFile, ReplacedWholeKeepingModeAndLinks)
{
    testing::TempDir dir;
    const std::string path = dir.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=sk\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    set_config_values(path, {{"PET_SIZE", "200"}});
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::mask,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(std::filesystem::exists(dir.child("pet_config.ini.tmp")));

    const std::string kept = dir.write("dotfiles/pet_config.ini", "[DEFAULT]\nA=1\n");
    const std::string link = dir.child("linked/pet_config.ini");
    std::filesystem::create_directories(dir.child("linked"));
    std::filesystem::create_symlink(kept, link);
    set_config_values(link, {{"A", "2"}});
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testing::TempDir::read_path(kept), "[DEFAULT]\nA=2\n");
    EXPECT_FALSE(std::filesystem::exists(dir.child("dotfiles/pet_config.ini.tmp")));

    // A disk that fills up half-way fails the save and leaves the linked file as it was.
    {
        const std::string before = testing::TempDir::read_path(kept);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(set_config_values(link, {{"PERSONA_PROMPT", std::string(4096, 'p')}}), std::runtime_error);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(testing::TempDir::read_path(kept), before);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }

    // A dangling link still gets its file, written through the link.
    const std::string dangling = dir.child("linked/dangling.ini");
    std::filesystem::create_symlink(dir.child("dotfiles/missing.ini"), dangling);
    set_config_values(dangling, {{"A", "3"}});
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_THAT(testing::TempDir::read_path(dir.child("dotfiles/missing.ini")), ::testing::EndsWith("\nA=3\n"));
}

} // namespace
} // namespace velquin::panel
