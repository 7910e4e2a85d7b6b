// The engine's voices as the panel lists them and the pet picks one.

#include "voice/voice_list.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

// The language part before "_" or "-" decides, in either letter case.
TEST(VoiceList, ChineseLocalesAreRecognisedWhateverTheSpelling)
{
    for (const char* locale : {"zh", "zh_CN", "zh-TW", "ZH_hk", "cmn", "yue_HK"}) {
        EXPECT_TRUE(is_chinese_locale(locale)) << locale;
    }
    // "zu" and "zha" rule out matching on a first letter or on the prefix "zh"; an empty locale is
    // not Chinese either.
    for (const char* locale : {"", "en_US", "zu", "zha", "ja_JP", "C"}) {
        EXPECT_FALSE(is_chinese_locale(locale)) << locale;
    }
}

// Ranking cannot rest on the locale alone: the Mandarin voice comes under "C", which
// is_chinese_locale() rejects, and must still be listed first.
TEST(VoiceList, ChineseVoicesComeFirstAndTheNameChoosesOrFallsBackToTheFirstChineseOne)
{
    // As speech-dispatcher with espeak-ng reaches Qt: Cantonese under its locale, Mandarin under "C".
    const std::vector<VoiceEntry> engine = {{"english", "en_US"},
        {"Chinese (Cantonese)", "yue_HK"},
        {"Chinese (Mandarin, latin as English)", "C"},
        {"german", "de_DE"},
        {"Xiaoxiao", "zh_CN"},
        {"Xiaoxiao", "zh"}};
    std::vector<std::string> listed;
    for (const VoiceEntry& voice : chinese_first(engine)) {
        listed.push_back(voice.name);
    }
    // Six entries give five names, as Xiaoxiao is listed once. Within a group the engine's order
    // stays: the "C" voice before Xiaoxiao, english before german.
    EXPECT_EQ(listed,
        (std::vector<std::string>{
            "Chinese (Mandarin, latin as English)", "Xiaoxiao", "Chinese (Cantonese)", "english", "german"}))
        << "Mandarin, other Chinese, the rest; a voice under two locales once";

    struct Row {
        const char* name;
        std::vector<VoiceEntry> voices;
        std::string wanted;
        const char* expected; // nullptr: none
    };
    // A name that matches wins over the Chinese preference, and blanks around it are ignored, so "
    // german " finds german. A name that matches nothing is treated like an empty one. Without a
    // name a non-Chinese voice is not picked, even if it is the only one.
    const Row rows[] = {
        {"empty name: the first Mandarin voice", engine, "", "Chinese (Mandarin, latin as English)"},
        {"Cantonese only when there is no Mandarin",
            {{"english", "en_US"}, {"Chinese (Cantonese)", "yue_HK"}},
            "",
            "Chinese (Cantonese)"},
        {"a named voice, any locale", engine, " german ", "german"},
        {"an unknown name: the first Mandarin voice", engine, "missing", "Chinese (Mandarin, latin as English)"},
        {"no Chinese voice and no name: none", {{"english", "en_US"}}, "", nullptr},
        {"no Chinese voice but named", {{"english", "en_US"}}, "english", "english"},
        {"no voices", {}, "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const VoiceEntry* picked = pick_voice(row.voices, row.wanted);
        // A null expectation means that no voice may be picked, so this case is checked apart,
        // before anything reads the name.
        if (!row.expected) {
            EXPECT_EQ(picked, nullptr);
        } else {
            // ASSERT leaves the test at once, which keeps the next line from reading through a
            // null pointer.
            ASSERT_NE(picked, nullptr);
            EXPECT_EQ(picked->name, row.expected);
        }
    }
}

} // namespace
} // namespace velquin
