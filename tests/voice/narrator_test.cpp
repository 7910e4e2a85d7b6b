// What the pet says aloud of its bubble texts, over a fake engine: which texts are said, a streamed reply said
// sentence by sentence as it arrives, a new text cutting off the old one, and silence when off or muted.

#include "support/fake_voice.hpp"
#include "voice/narrator.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using testing::FakeVoice;
using Said = std::vector<std::string>;

// Drives a narrator over a fake engine with speaking switched on. The engine records what it is
// given in `said`, and a sentence counts as being spoken until the test calls finish() or
// finish_all(), so a test decides when the next waiting sentence may start.
struct NarratorFixture {
    NarratorFixture() { narrator.set_enabled(true); }
    /// Everything said for `text` until it is done.
    Said say_all(const std::string& text, BubbleKind kind)
    {
        // Drops what earlier calls recorded, so the result holds this text alone.
        voice.said.clear();
        narrator.bubble_shown(text, kind);
        // Sentences reach the engine one at a time, the next only when the current one ends;
        // without this the result would stop at the first.
        voice.finish_all();
        return voice.said;
    }
    FakeVoice voice;
    int after = 0;
    // Declared after `voice` and `after`, which it uses: members are built in this order and
    // destroyed in reverse, so both outlive the narrator.
    Narrator narrator{voice, [this] { ++after; }};
};

TEST(Narrator, SaysThePetsOwnWordsButNeverTheUsersEchoOrDebugLines)
{
    struct Row {
        const char* name;
        std::string text;
        BubbleKind kind;
        Said expected;
    };
    // The kind alone does not decide: the inspection caption is a Line like the reminder, yet it
    // must stay silent.
    const Row rows[] = {
        {"a reply, sentence by sentence", "好呀。我们出发吧！", BubbleKind::Line, {"好呀。", "我们出发吧！"}},
        {"a greeting", "我在。", BubbleKind::Line, {"我在。"}},
        {"a reminder with line feeds", "提醒：\n该喝水了。", BubbleKind::Line, {"提醒：", "该喝水了。"}},
        {"the echo of the user's words", "「今天好累」", BubbleKind::Echo, {}},
        {"the action inspection's caption", "巡检：挥手", BubbleKind::Line, {}},
        {"emoji are not read out", "好呀😀！🎉", BubbleKind::Line, {"好呀！"}},
        {"only symbols: nothing to say", "♪～", BubbleKind::Line, {}},
        {"the mark of a cut-off reply", "从前有座山……（回复中断了）", BubbleKind::Line, {"从前有座山……"}},
        {"white space collapsed", "Hello   there,\tfriend.", BubbleKind::Line, {"Hello there, friend."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NarratorFixture f;
        EXPECT_EQ(f.say_all(row.text, row.kind), row.expected);
        // Holds for the silent rows too: a text with nothing to say must not leave the narrator
        // talking.
        EXPECT_FALSE(f.narrator.talking());
    }
}

TEST(Narrator, AStreamedReplyIsSaidAsItsSentencesCompleteAndTheEndSaysTheRest)
{
    NarratorFixture f;
    // The bubble shows the reply as it grows, as the chat flow shows it.
    f.narrator.bubble_shown("从前有座", BubbleKind::Partial);
    EXPECT_TRUE(f.voice.said.empty()) << "no sentence is complete yet";
    f.narrator.bubble_shown("从前有座山。山里", BubbleKind::Partial);
    EXPECT_EQ(f.voice.said, Said{"从前有座山。"}) << "the first sentence starts while the reply still streams";
    f.narrator.bubble_shown("从前有座山。山里有只猫。它很", BubbleKind::Partial);
    EXPECT_EQ(f.voice.said, Said{"从前有座山。"}) << "the next one waits until the first is said";
    // Only 山里有只猫。 waits; the fragment 它很 is not a sentence yet and is not counted.
    EXPECT_EQ(f.narrator.waiting().size(), 1u);
    // Ending the first sentence is what hands the waiting one to the engine.
    f.voice.finish();
    EXPECT_EQ(f.voice.said, (Said{"从前有座山。", "山里有只猫。"}));
    EXPECT_EQ(f.voice.stops, 0) << "a growing reply is never cut off";
    // The finished reply ends the stream: the unfinished last sentence is said too, nothing twice.
    f.narrator.bubble_shown("从前有座山。山里有只猫。它很爱睡觉", BubbleKind::Line);
    f.voice.finish_all();
    EXPECT_EQ(f.voice.said, (Said{"从前有座山。", "山里有只猫。", "它很爱睡觉"}));
    EXPECT_EQ(f.after, 3) << "told after each sentence";
    EXPECT_FALSE(f.narrator.talking());

    // A reply that ends with the very text last shown says only what was left.
    f.voice.said.clear();
    // The Line above closed the previous reply, so this text is split from its own start: 一。 is
    // spoken, 二。 waits and 三 is still incomplete.
    f.narrator.bubble_shown("一。二。三", BubbleKind::Partial);
    f.voice.finish();
    f.narrator.bubble_shown("一。二。三", BubbleKind::Line);
    f.voice.finish_all();
    EXPECT_EQ(f.voice.said, (Said{"一。", "二。", "三"}));
}

// Each row interrupts a three-sentence line while its first sentence is being spoken and the other
// two wait.
TEST(Narrator, ANewBubbleTextStopsTheOneBeingSaid)
{
    struct Row {
        const char* name;
        std::string next;
        BubbleKind kind;
        Said said_after;
    };
    // The engine must be stopped even when the new text gives nothing to say: 好的， has no sentence
    // end yet. In the last row 第一句。 is said again although the old text began with it, and 别的。 is
    // held back because a partial text that stops right at its end mark may still grow, for
    // instance by a closing quote.
    const Row rows[] = {
        {"another line", "我回来啦。", BubbleKind::Line, {"我回来啦。"}},
        {"the user's echo: silence", "「嗯」", BubbleKind::Echo, {}},
        {"a new streamed reply", "好的，", BubbleKind::Partial, {}},
        {"a reply that is not the old text grown", "第一句。别的。", BubbleKind::Partial, {"第一句。"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NarratorFixture f;
        f.narrator.bubble_shown("第一句。第二句。第三句。", BubbleKind::Line);
        // The single stop expected below only means something if speech is really under way here.
        ASSERT_TRUE(f.voice.speaking());
        // Forgets the old 第一句。, so `said` shows only what follows the interruption.
        f.voice.said.clear();
        f.narrator.bubble_shown(row.next, row.kind);
        EXPECT_EQ(f.voice.stops, 1);
        f.voice.finish_all();
        EXPECT_EQ(f.voice.said, row.said_after) << "the old text's waiting sentences are gone";
    }
}

TEST(Narrator, SilentWhileOffOrMutedAndWhatWasShownMeanwhileIsNotSaidLater)
{
    NarratorFixture f;
    f.narrator.bubble_shown("一。二。三。", BubbleKind::Line);
    // 一。 is being spoken and 二。 and 三。 wait; muting must drop those two as well, since unmuting
    // does not bring them back.
    f.narrator.set_muted(true);
    EXPECT_EQ(f.voice.stops, 1) << "muting cuts off at once";
    EXPECT_FALSE(f.narrator.talking());
    f.narrator.bubble_shown("安静时的话。", BubbleKind::Line);
    f.narrator.bubble_shown("流式的", BubbleKind::Partial);
    f.narrator.bubble_shown("流式的回复。后面", BubbleKind::Partial);
    f.narrator.set_muted(false);
    EXPECT_EQ(f.voice.said, Said{"一。"}) << "nothing of what showed while muted";
    // Sentences shown while muted do not count as said, so the finished reply starts from 流式的回复。
    // and not from the part that is new.
    f.narrator.bubble_shown("流式的回复。后面还有。", BubbleKind::Line);
    f.voice.finish_all();
    EXPECT_EQ(f.voice.said, (Said{"一。", "流式的回复。", "后面还有。"})) << "unmuted, the next text is said whole";

    NarratorFixture off;
    off.narrator.set_enabled(false);
    off.narrator.bubble_shown("你好。", BubbleKind::Line);
    EXPECT_TRUE(off.voice.said.empty());
    // Switching on replays nothing; the same text is said only once it is shown again.
    off.narrator.set_enabled(true);
    EXPECT_TRUE(off.voice.said.empty());
    off.narrator.bubble_shown("你好。", BubbleKind::Line);
    EXPECT_EQ(off.voice.said, Said{"你好。"});
}

TEST(Narrator, WithoutAnEngineNothingWaitsOrCountsAsTalking)
{
    NarratorFixture f;
    // The engine goes away after the narrator was built and enabled, so its absence has to be
    // noticed when a text is shown.
    f.voice.engine = false;
    f.narrator.bubble_shown("一。二。三。", BubbleKind::Line);
    EXPECT_TRUE(f.voice.said.empty());
    // With no engine no sentence would ever end, so anything queued here would wait for good.
    EXPECT_TRUE(f.narrator.waiting().empty());
    EXPECT_FALSE(f.narrator.talking()) << "the character must not keep its talking motion";
}

} // namespace
} // namespace velquin
