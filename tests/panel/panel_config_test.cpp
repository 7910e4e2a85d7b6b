/*
 * Checks where the panel looks for its files on each platform and how it turns raw settings into
 * usable values. PanelFixture supplies a program folder, a home folder, a platform and environment
 * variables, from which paths and config are built. Tests write a config file or key file into
 * those folders and then ask the config readers for the result. Missing, malformed or out-of-range
 * input should end in a default or a bound, so the panel has something to show.
 */
#include "panel/panel_config.hpp"
#include "panel/panel_labels.hpp"
#include "panel_fixture.hpp"

#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

using testing::PanelFixture;

TEST(PanelPaths, StateFolderIsThePetsOnEveryPlatform)
{
    {
        // Each case has its own block, so its folders and environment do not reach the next one.
        PanelFixture dev;
        EXPECT_EQ(dev.paths.STATE_ROOT(), dev.program.str());
        EXPECT_EQ(dev.paths.CONFIG_PATH(), dev.program.child("pet_config.ini"));
        EXPECT_EQ(dev.paths.PREVIEW_DIR(), dev.program.child(".tmp/动作预览"));
        EXPECT_EQ(dev.paths.LOG_PATH(), dev.program.child("start_desktop_pet.log"));
    }
    {
        // A relative XDG_DATA_HOME is ignored and the standard folder below the home directory is
        // used instead.
        const PanelFixture relative_xdg(OsKind::Other, true, {{"XDG_DATA_HOME", "relative"}});
        EXPECT_EQ(relative_xdg.paths.STATE_ROOT(), relative_xdg.home.child(".local/share/桌宠"));
        EXPECT_EQ(relative_xdg.paths.CONFIG_PATH(), relative_xdg.home.child(".local/share/桌宠/pet_config.ini"));
        EXPECT_EQ(relative_xdg.paths.PREVIEW_DIR(), relative_xdg.home.child(".local/share/桌宠/动作预览"));
        // The panel and the pet must arrive at the same command file, so the expected path comes
        // from the pet's own StatePaths and not from a literal.
        EXPECT_EQ(relative_xdg.paths.pet_command_file(), StatePaths(relative_xdg.paths.platform())._command_file());
    }
    {
        PanelFixture windows(OsKind::Windows, false);
        EXPECT_EQ(windows.paths.LOG_ROOT(), windows.program.child("logs/execution-log"));
        EXPECT_EQ(windows.paths.STATE_ROOT(), windows.program.str());
    }
    {
        PanelFixture mac(OsKind::MacOS, false);
        const std::string mac_root = mac.home.child("Library/Application Support/桌宠");
        EXPECT_EQ(mac.paths.STATE_ROOT(), mac_root);
        // In this setup the config stays beside the program although the state lives under
        // Library, so the two roots must not be treated as one.
        EXPECT_EQ(mac.paths.CONFIG_PATH(), mac.program.child("pet_config.ini"));
        // Both file names are tried in both folders, with the program folder first. The comparison
        // covers the order as well.
        EXPECT_EQ(mac.paths.position_files(),
            (std::vector<std::string>{mac.program.child("pet_position.txt"),
                mac.program.child("pet_position_mac.txt"),
                mac_root + "/pet_position.txt",
                mac_root + "/pet_position_mac.txt"}));
        const PanelFixture packaged_mac(OsKind::MacOS, true);
        // Two folders times two names would give four paths, but here the folders coincide and the
        // duplicates are dropped.
        EXPECT_EQ(packaged_mac.paths.position_files().size(), 2u) << "the macOS folder is the state folder";
    }
}

TEST(PanelConfig, DefaultsForAMissingFile)
{
    PanelFixture panel;
    const PanelConfig& c = panel.config;
    EXPECT_EQ(c.size_text(), "160");
    EXPECT_EQ(c.opacity_percent(), 98);
    // This fallback comes from the caller, so the result shows that a missing key returns what was
    // passed in.
    EXPECT_TRUE(c.config_bool("PET_TOPMOST", true));
    EXPECT_EQ(c.activity_mode(), "normal");
    EXPECT_EQ(c.motion_detail(), "stable");
    EXPECT_EQ(c.reply_style(), "short");
    EXPECT_EQ(c.reply_length(), "short");
    EXPECT_EQ(c.ai_timeout_seconds(), 6);
    EXPECT_EQ(c.api_key_value(), "");
    EXPECT_EQ(c.memory_file(), panel.program.child("pet_memory.json"));
}

TEST(PanelConfig, ReadersApplyThePanelsBounds)
{
    struct Row {
        const char* name;
        const char* line;
        // Each reader returns text, which lets numbers, flags and paths share one table.
        std::function<std::string(const PanelConfig&)> read;
        const char* expected;
    };
    const auto opacity = [](const PanelConfig& c) { return std::to_string(c.opacity_percent()); };
    const auto timeout = [](const PanelConfig& c) { return std::to_string(c.ai_timeout_seconds()); };
    // Compares the visible label, so the row covers both the mode lookup and its translation.
    const auto mode = [](const PanelConfig& c) { return label_of(ACTIVITY_LABELS(), c.activity_mode()); };
    // Opacity accepts a fraction or a percentage and stays within 35 to 100: 0.5 gives 50, and
    // 0.985 is 98.5 percent, which rounds to the even 98. The timeout drops its fraction and stays
    // within 3 to 15. Words and nan give the defaults, 98 and 6.
    const Row rows[] = {
        {"opacity fraction", "PET_OPACITY=0.5", opacity, "50"},
        {"opacity half to even", "PET_OPACITY=0.985", opacity, "98"},
        {"opacity low bound", "PET_OPACITY=20", opacity, "35"},
        {"opacity high bound", "PET_OPACITY=150", opacity, "100"},
        {"opacity word", "PET_OPACITY=half", opacity, "98"},
        {"opacity nan", "PET_OPACITY=nan", opacity, "98"},
        {"timeout truncated", "DEEPSEEK_TIMEOUT=7.9", timeout, "7"},
        {"timeout low", "DEEPSEEK_TIMEOUT=1", timeout, "3"},
        {"timeout high", "DEEPSEEK_TIMEOUT=40", timeout, "15"},
        {"timeout word", "DEEPSEEK_TIMEOUT=soon", timeout, "6"},
        {"mode in capitals", "PET_ACTIVITY_MODE=LIVELY", mode, "活泼"},
        {"pet alias unknown to the panel", "PET_ACTIVITY_MODE=active", mode, "陪伴"},
        {"empty size", "PET_SIZE=", [](const PanelConfig& c) { return c.size_text(); }, "160"},
        {"size shown as written", "PET_SIZE=abc", [](const PanelConfig& c) { return c.size_text(); }, "abc"},
        {"bool word",
            "PET_TOPMOST=Off",
            [](const PanelConfig& c) { return std::to_string(c.config_bool("PET_TOPMOST", true)); },
            "0"},
        {"bool unknown keeps fallback",
            "PET_TOPMOST=maybe",
            [](const PanelConfig& c) { return std::to_string(c.config_bool("PET_TOPMOST", true)); },
            "1"},
        {"memory relative",
            "MEMORY_PATH=sub/m.json",
            [](const PanelConfig& c) { return c.memory_file(); },
            "<program>/sub/m.json"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, so that a setting from one row cannot affect another.
        PanelFixture panel;
        panel.write_config(std::string(row.line) + "\n");
        std::string expected = row.expected;
        // The program folder is known only at run time, so the table holds a marker. It is nine
        // characters long, and substr(9) keeps the rest, /sub/m.json.
        if (expected.rfind("<program>", 0) == 0) {
            expected = panel.program.str() + expected.substr(9);
        }
        EXPECT_EQ(row.read(panel.config), expected);
    }
}

TEST(PanelConfig, MalformedFileReadsAsDefaultsAndIsReported)
{
    PanelFixture panel;
    panel.write_config("PET_SIZE=200\nPET_SIZE=210\n");
    // The repeated key spoils the whole file: neither 200 nor 210 is used, and the size falls back
    // to its default.
    EXPECT_EQ(panel.config.size_text(), "160");
    // Must hold before the next line, which dereferences the optional.
    ASSERT_TRUE(panel.config.config_error());
    EXPECT_NE(panel.config.config_error()->find("already exists"), std::string::npos);
}

TEST(PanelConfig, ApiKeyLookupOrder)
{
    {
        // An environment value made only of spaces counts as unset, so the lookup moves on to the
        // config file.
        PanelFixture blank_env(OsKind::Other, false, {{"DEEPSEEK_API_KEY", "   "}});
        blank_env.write_config("DEEPSEEK_API_KEY= from-config \n");
        EXPECT_EQ(blank_env.config.api_key_value(), "from-config");
    }
    {
        PanelFixture env(OsKind::MacOS, false, {{"DEEPSEEK_API_KEY", " from-env "}});
        // A key file is present as well, so this case shows that the environment comes first.
        PanelFixture::write_file(env.paths.mac_state_root() + "/deepseek_api_key", "from-file");
        EXPECT_EQ(env.config.api_key_value(), "from-env");
    }
    {
        PanelFixture mac(OsKind::MacOS, false);
        mac.write_config("DEEPSEEK_API_KEY=from-config\n");
        // On macOS the key file ranks above the config file, and the blanks and line feeds around
        // the key are trimmed.
        PanelFixture::write_file(mac.paths.mac_state_root() + "/deepseek_api_key", "\n from-file \n");
        EXPECT_EQ(mac.config.api_key_value(), "from-file");
    }
    {
        PanelFixture linux_file_ignored(OsKind::Other, false);
        // The file lies exactly where macOS would look, but on another platform it is not
        // consulted and the key stays empty.
        PanelFixture::write_file(linux_file_ignored.paths.mac_state_root() + "/deepseek_api_key", "from-file");
        EXPECT_EQ(linux_file_ignored.config.api_key_value(), "");
    }
}

} // namespace
} // namespace velquin::panel
