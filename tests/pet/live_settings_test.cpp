// What a running pet answers when the panel has saved settings: which saved changes wait for a restart.

#include "pet/live_settings.hpp"

#include <gtest/gtest.h>

namespace velquin
{
namespace
{

// Adds the section header so that rows can list bare keys. An empty string gives a configuration
// without any keys, which is how the tests below reach the defaults.
PetConfig config_of(const std::string& lines)
{
    return PetConfig(IniFile::parse("[DEFAULT]\n" + lines, "pet_config.ini"));
}

// A key is named if it was saved, differs from the running value and cannot be applied live. In
// the row with two changes PET_SIZE goes from 160 to 200 but is live, so only the other two
// appear, in the order of keys and not of the file. Spellings that differ in case count as one
// key, and an unknown key is treated as needing a restart.
TEST(LiveSettings, TheAnswerNamesOnlyChangedKeysThatNeedARestart)
{
    const PetConfig running =
        config_of("PET_SIZE=160\nPET_OPACITY=98\nPET_SCREENS=all\nMEMORY_RECENT_TURNS=8\nPET_ACTIVITY_MODE=normal\n");
    struct Row {
        const char* name;
        const char* saved;
        // The keys reported as saved. Only these are compared: with an empty list even a changed
        // PET_SCREENS goes unmentioned.
        std::vector<std::string> keys;
        const char* answer;
    };
    const Row rows[] = {
        {"all live",
            "PET_ACTIVITY_MODE=quiet\nREPLY_STYLE=gentle\nPET_SIZE=240\nPET_OPACITY=50\nPET_TOPMOST=false\n",
            {"PET_ACTIVITY_MODE", "REPLY_STYLE", "PET_SIZE", "PET_OPACITY", "PET_TOPMOST"},
            "已全部生效。"},
        {"saved unchanged",
            "PET_SCREENS=all\nMEMORY_RECENT_TURNS=8\n",
            {"PET_SCREENS", "MEMORY_RECENT_TURNS"},
            "已全部生效。"},
        {"two changed, in the order saved",
            "PET_SCREENS=primary\nMEMORY_RECENT_TURNS=4\nPET_SIZE=200\n",
            {"MEMORY_RECENT_TURNS", "PET_SIZE", "PET_SCREENS"},
            "重启后生效：记住的对话轮数、显示器。"},
        {"a key in another case, twice",
            "PET_SCREENS=primary\n",
            {"pet_screens", "PET_SCREENS"},
            "重启后生效：显示器。"},
        {"removed counts as changed", "", {"MEMORY_RECENT_TURNS"}, "重启后生效：记住的对话轮数。"},
        {"a key without a label keeps its name", "SOME_NEW_KEY=1\n", {"SOME_NEW_KEY"}, "重启后生效：SOME_NEW_KEY。"},
        {"nothing saved", "PET_SCREENS=primary\n", {}, "已全部生效。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(apply_settings_answer(row.keys, running, config_of(row.saved)), row.answer);
    }
}

// Opacity may be a percentage or a fraction: 60 becomes 0.60, while 0.1 is read as a fraction and
// raised to the floor of 0.35.
TEST(LiveSettings, TheLookIsReadAsAtStartUp)
{
    struct Row {
        const char* name;
        const char* saved;
        int size;
        double opacity;
        bool topmost;
    };
    const Row rows[] = {
        {"defaults", "", 150, 0.98, true},
        {"as the panel writes", "PET_SIZE=240\nPET_OPACITY=60\nPET_TOPMOST=false\n", 240, 0.60, false},
        {"a fraction, below the floor", "PET_OPACITY=0.1\n", 150, 0.35, true},
        {"no size keeps the running one", "PET_SIZE=0\n", 150, 0.98, true},
        {"a negative size too", "PET_SIZE=-40\n", 150, 0.98, true},
        {"beyond any window", "PET_SIZE=99999999999\n", 150, 0.98, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The 150 is the size of the running pet, used when the saved one is missing, zero,
        // negative or too large; that is why most rows expect it.
        const LiveLook look = look_from_config(config_of(row.saved), 150);
        EXPECT_EQ(look.size, row.size);
        EXPECT_DOUBLE_EQ(look.opacity, row.opacity);
        EXPECT_EQ(look.topmost, row.topmost);
    }
    // Text that is no number is different from a number out of range: it throws instead of falling
    // back to 150.
    EXPECT_ANY_THROW(look_from_config(config_of("PET_SIZE=big\n"), 150)) << "refused as start-up refuses it";
}

// The first half sets each key away from or explicitly to a value, the second reads an empty
// configuration, so a changed default shows up only there. Both on and false are understood as
// switches.
TEST(LiveSettings, ActivityFollowsTheConfiguration)
{
    const ActivitySettings quiet = activity_from_config(config_of(
        "PET_ACTIVITY_MODE=quiet\nAUTO_CHAT_ENABLED=false\nPET_MOTION_DETAIL=natural\nPET_IDLE_BREATHE=on\n"));
    EXPECT_EQ(quiet.mode, "quiet");
    EXPECT_FALSE(quiet.idle_talk);
    EXPECT_EQ(quiet.motion_detail, "natural");
    EXPECT_TRUE(quiet.idle_breathe);
    EXPECT_EQ(quiet.lively_until, 0.0);
    const ActivitySettings defaults = activity_from_config(config_of(""));
    EXPECT_EQ(defaults.mode, "normal");
    EXPECT_TRUE(defaults.idle_talk);
    EXPECT_FALSE(defaults.big_actions);
    EXPECT_EQ(defaults.talk_min, 420);
    EXPECT_EQ(defaults.talk_max, 900);
}

} // namespace
} // namespace velquin
