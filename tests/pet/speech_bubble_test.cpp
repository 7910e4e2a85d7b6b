// The speech bubble built on its own over a fake shell: where it stands beside the character, which hide timer
// may hide which text, the entry box under other texts, and texts that wait while the pet has stepped aside.

#include "pet/speech_bubble.hpp"
#include "support/fake_shell.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using testing::FakeShell;

/// A bubble over a fake shell beside a 96 x 166 character (size 160) on a 1280 x 800 screen; its timers are the
/// shell's, fired by hand.
struct BubbleFixture {
    explicit BubbleFixture(std::string engine = "qt", std::pair<int, int> screen = {1280, 800})
        : shell(std::move(engine))
    {
        place.set_screens(ScreenLayout::single(screen.first, screen.second), screen);
        bubble.set_capabilities(shell.capabilities());
    }

    FakeShell shell;
    Placement place{96, 166, ScreensMode::all};
    int hidden_calls = 0;
    SpeechBubble bubble{shell,
        place,
        [this](int ms, std::function<void()> callback) { return shell.start_timer(ms, std::move(callback)); },
        [this] { ++hidden_calls; }};
};

TEST(SpeechBubble, AboveTheCharacterOrBelowItWithTheTailPointingAtIt)
{
    // Bubble 120 x 40 unless given; gap 8 (qt). Tail x is from the bubble's left.
    struct Row {
        const char* name;
        std::pair<int, int> pet;
        std::pair<int, int> screen;
        int bubble_w;
        std::pair<int, int> expected_at;
        int expected_tail;
        bool expected_below;
    };
    const Row rows[] = {
        {"centred above", {500, 400}, {1280, 800}, 120, {488, 352}, 60, false},
        {"top-left corner: below, tail over the pet", {0, 0}, {1280, 800}, 120, {0, 174}, 48, true},
        {"top edge mid-screen", {500, 20}, {1280, 800}, 120, {488, 194}, 60, true},
        {"right edge: shifted left, tail follows", {1184, 400}, {1280, 800}, 120, {1160, 352}, 72, false},
        {"left edge, wide bubble", {0, 400}, {1280, 800}, 300, {0, 352}, 48, false},
        {"peeking past the left edge: tail stays off the corner", {-40, 400}, {1280, 800}, 120, {0, 352}, 20, false},
        {"no room above or below: clamped above", {10, 10}, {400, 200}, 120, {0, 0}, 58, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BubbleFixture f("qt", row.screen);
        f.shell.bubble_dimensions = {row.bubble_w, 40};
        f.place.move_to({row.pet.first, row.pet.second});
        f.bubble.show("嗨", 3600, 1800, false);
        ASSERT_EQ(f.shell.bubble_moves.size(), 1u) << "placed once, before it shows";
        EXPECT_EQ(f.shell.bubble_moves.back(), row.expected_at);
        ASSERT_EQ(f.shell.bubble_tails.size(), 1u);
        EXPECT_EQ(f.shell.bubble_tails.back(), std::make_pair(row.expected_tail, row.expected_below));
        if (row.screen.second >= 2 * 40 + 166) {
            // Wherever there is room, the bubble never covers the character.
            const auto [bx, by] = row.expected_at;
            const bool overlaps_vertically = by < row.pet.second + 166 && by + 40 > row.pet.second;
            EXPECT_FALSE(overlaps_vertically);
        }
    }
}

TEST(SpeechBubble, OnlyTheNewestTextsTimerHidesIt)
{
    BubbleFixture f;
    f.bubble.show("第一句", 3600, 1800, false);
    f.bubble.show("第二句", 5000, 1800, false);
    EXPECT_EQ(f.shell.timers.size(), 1u) << "the first text's timer was cancelled";
    EXPECT_EQ(f.shell.fire_timers(3600), 0);
    EXPECT_TRUE(f.bubble.visible());
    EXPECT_EQ(f.shell.fire_timers(5000), 1);
    EXPECT_FALSE(f.bubble.visible());
    EXPECT_FALSE(f.shell.bubble_visible);
    EXPECT_EQ(f.hidden_calls, 1);
    // A hide with nothing showing still tells the caller the bubble is gone (the character then settles).
    f.bubble.hide();
    EXPECT_EQ(f.hidden_calls, 2);
}

TEST(SpeechBubble, TheEntryBoxOutlastsOtherTextsUntilItCloses)
{
    BubbleFixture f("fallback");
    f.bubble.open_entry();
    EXPECT_TRUE(f.shell.entry_visible);
    EXPECT_TRUE(f.bubble.entry_open());
    EXPECT_TRUE(f.shell.timers.empty()) << "the prompt has no hide timer";

    f.bubble.show("你点到我啦", 3600, 1800, false);
    EXPECT_TRUE(f.shell.entry_visible) << "what the user types is not lost";
    f.shell.fire_timers(3600);
    EXPECT_EQ(f.shell.bubble_text, "你现在想说什么？") << "the prompt comes back";
    EXPECT_TRUE(f.bubble.visible());
    EXPECT_EQ(f.hidden_calls, 0);

    f.bubble.close_entry();
    EXPECT_FALSE(f.shell.entry_visible);
    f.bubble.show("好的", 3600, 1800, false);
    f.shell.fire_timers(3600);
    EXPECT_FALSE(f.bubble.visible());
    EXPECT_EQ(f.hidden_calls, 1);
}

TEST(SpeechBubble, WhileThePetIsAwayTheNewestTextWaits)
{
    BubbleFixture f;
    f.bubble.show("看得见", 3600, 1800, false);
    f.bubble.show("第一句", 3600, 1800, true);
    f.bubble.show("第二句", 3600, 2500, true);
    EXPECT_EQ(f.shell.bubbles, std::vector<std::string>{"看得见"});
    const auto waiting = f.bubble.come_back();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(*waiting, std::make_pair(std::string("第二句"), 2500.0));
    EXPECT_EQ(f.shell.bubbles.size(), 1u) << "the caller shows the text that waited, with its full time";

    // With nothing waiting, a bubble that was showing shows again, placed anew.
    const auto moves = f.shell.bubble_moves.size();
    EXPECT_FALSE(f.bubble.come_back());
    EXPECT_EQ(f.shell.bubbles.back(), "看得见");
    EXPECT_EQ(f.shell.bubble_moves.size(), moves + 1);
}

TEST(SpeechBubble, FollowsTheCharacterOnlyWhileItShows)
{
    BubbleFixture f;
    f.bubble.follow();
    EXPECT_TRUE(f.shell.bubble_moves.empty());
    f.bubble.show("嗨", 3600, 1800, false);
    f.place.move_to({700, 400});
    f.bubble.follow();
    EXPECT_EQ(f.shell.bubble_moves.back(), std::make_pair(688, 352));
}

} // namespace
} // namespace velquin
