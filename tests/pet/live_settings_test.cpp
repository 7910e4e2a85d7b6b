// What a running pet answers when the panel has saved settings: which saved changes wait for a restart.

#include "pet/live_settings.hpp"

#include <gtest/gtest.h>

namespace velquin
{
namespace
{

PetConfig config_of(const std::string& lines)
{
    return PetConfig(IniFile::parse("[DEFAULT]\n" + lines, "pet_config.ini"));
}

TEST(LiveSettings, TheAnswerNamesOnlyChangedKeysThatNeedARestart)
{
    const PetConfig running = config_of("PET_SIZE=160\nPET_OPACITY=98\nPET_TOPMOST=true\nPET_ACTIVITY_MODE=normal\n");
    struct Row {
        const char* name;
        const char* saved;
        std::vector<std::string> keys;
        const char* answer;
    };
    const Row rows[] = {
        {"all live",
            "PET_ACTIVITY_MODE=quiet\nREPLY_STYLE=gentle\n",
            {"PET_ACTIVITY_MODE", "REPLY_STYLE"},
            "已全部生效。"},
        {"saved unchanged", "PET_SIZE=160\nPET_OPACITY=98\n", {"PET_SIZE", "PET_OPACITY"}, "已全部生效。"},
        {"size and opacity changed, in the order saved",
            "PET_SIZE=200\nPET_OPACITY=80\nPET_TOPMOST=true\n",
            {"PET_OPACITY", "PET_TOPMOST", "PET_SIZE"},
            "重启后生效：透明度、大小。"},
        {"a key in another case, twice", "PET_SIZE=200\n", {"pet_size", "PET_SIZE"}, "重启后生效：大小。"},
        {"removed counts as changed", "", {"PET_TOPMOST"}, "重启后生效：置顶。"},
        {"a key without a label keeps its name", "SOME_NEW_KEY=1\n", {"SOME_NEW_KEY"}, "重启后生效：SOME_NEW_KEY。"},
        {"nothing saved", "PET_SIZE=1\n", {}, "已全部生效。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(apply_settings_answer(row.keys, running, config_of(row.saved)), row.answer);
    }
}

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
