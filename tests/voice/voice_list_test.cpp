// The engine's voices as the panel lists them and the pet picks one.

#include "voice/voice_list.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

TEST(VoiceList, ChineseLocalesAreRecognisedWhateverTheSpelling)
{
    for (const char* locale : {"zh", "zh_CN", "zh-TW", "ZH_hk", "cmn", "yue_HK"}) {
        EXPECT_TRUE(is_chinese_locale(locale)) << locale;
    }
    for (const char* locale : {"", "en_US", "zu", "zha", "ja_JP", "C"}) {
        EXPECT_FALSE(is_chinese_locale(locale)) << locale;
    }
}

TEST(VoiceList, ChineseVoicesComeFirstAndTheNameChoosesOrFallsBackToTheFirstChineseOne)
{
    const std::vector<VoiceEntry> engine = {
        {"english", "en_US"}, {"Mandarin", "zh_CN"}, {"german", "de_DE"}, {"Cantonese", "yue"}, {"Mandarin", "zh"}};
    const std::vector<VoiceEntry> listed = chinese_first(engine);
    ASSERT_EQ(listed.size(), 4u) << "a voice listed under two locales once";
    EXPECT_EQ(listed[0].name, "Mandarin");
    EXPECT_EQ(listed[1].name, "Cantonese");
    EXPECT_EQ(listed[2].name, "english");
    EXPECT_EQ(listed[3].name, "german");

    struct Row {
        const char* name;
        std::vector<VoiceEntry> voices;
        std::string wanted;
        const char* expected; // nullptr: none
    };
    const Row rows[] = {
        {"empty name: the first Chinese voice", engine, "", "Mandarin"},
        {"a named voice, any locale", engine, " german ", "german"},
        {"an unknown name: the first Chinese voice", engine, "missing", "Mandarin"},
        {"no Chinese voice and no name: none", {{"english", "en_US"}}, "", nullptr},
        {"no Chinese voice but named", {{"english", "en_US"}}, "english", "english"},
        {"no voices", {}, "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const VoiceEntry* picked = pick_voice(row.voices, row.wanted);
        if (!row.expected) {
            EXPECT_EQ(picked, nullptr);
        } else {
            ASSERT_NE(picked, nullptr);
            EXPECT_EQ(picked->name, row.expected);
        }
    }
}

} // namespace
} // namespace velquin
