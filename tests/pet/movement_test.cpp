/*
 * Checks how pointer input, edge peeks and screen changes move the pet's window and which action
 * the schedule holds afterwards. Each test builds a harness, calls the controller's handlers
 * directly, and then reads the place, the schedule and what the shell recorded. Time passes only
 * when a test sets, advances or ticks the clock, so action ends can be compared with exact sums
 * such as now + 0.8. The shell's lists of moves and bubbles keep growing, so some tests note a
 * size first and compare against it later. A drag or click needs its calls in order: press, any
 * moves, release.
 */
#include "chat/reactions.hpp"
#include "controller_test_support.hpp"
#include "pet/motions.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using testing::HarnessOptions;
using testing::PetHarness;

// Size 160 on a 1280 x 800 screen: footprint 96 x 166, default corner (1060, 520), largest on-screen corner
// (1184, 634).

// ---- saved position --------------------------------------------------------------------------------------

TEST(SavedPosition, TheStartPlacesTheWindowFromTheCommandLineOrTheFile)
{
    // The command-line position wins over the saved one and leaves (100, 200) unused.
    PetHarness given(HarnessOptions{}.with_saved_position("100,200").started_at(10, 20));
    EXPECT_EQ(given.shell->moves.front(), (std::pair{10, 20}));
    // A saved position is clamped on each axis before the first move: 5000 becomes 1184 (1280 -
    // 96) and -300 becomes 0.
    PetHarness saved(HarnessOptions{}.with_saved_position("5000,-300"));
    EXPECT_EQ(saved.shell->moves.front(), (std::pair{1184, 0}));
    EXPECT_EQ(saved.pet->place().position(), (Position{1184, 0}));
}

// ---- clicks and drags ------------------------------------------------------------------------------------

TEST(PointerButtons, ThreePixelsIsAClickFourIsADrag)
{
    struct Row {
        double dx;
        double dy;
        bool drag;
    };
    // The threshold applies to each axis by itself, not to the length of the path: (3, 3) is about
    // 4.24 px long and is still a click, while 4 px on one axis is enough for a drag. Signs do not
    // matter.
    const std::vector<Row> rows{
        {3, 0, false}, {0, -3, false}, {3, 3, false}, {-3, 3, false}, {4, 0, true}, {0, -4, true}, {-4, 4, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.dx) + "," + std::to_string(row.dy));
        PetHarness h(HarnessOptions{}.started_at(500, 300));
        // A sequence with steps to come and a peek on its way.
        h.pet->_play_command_sequence("greet");
        ASSERT_FALSE(h.pet->schedule().queue().empty());
        h.pet->_start_edge_peek();
        // Counted after the sequence and the peek have started, so that whatever those two added
        // is not taken for an effect of the press.
        const std::size_t moves_before = h.shell->moves.size();
        const std::size_t bubbles_before = h.shell->bubbles.size();

        h.pet->on_left_press(600, 400);
        h.pet->on_left_move(600 + row.dx, 400 + row.dy);
        EXPECT_EQ(h.pet->place().dragging(), row.drag);
        if (row.drag) {
            EXPECT_EQ(h.pet->schedule().action(), "drag");
            EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 0.8);
            EXPECT_TRUE(h.pet->schedule().queue().empty());
            // The window keeps its offset from the pointer: a move from 600 to 604 takes its
            // corner from 500 to 504.
            EXPECT_EQ(h.window(), (std::pair{static_cast<int>(500 + row.dx), static_cast<int>(300 + row.dy)}));
        } else {
            EXPECT_EQ(h.shell->moves.size(), moves_before);
        }
        // A drag ends the peek as soon as it begins. Below the threshold the peek survives the
        // move and ends only with the release, when the press turns out to be a click.
        EXPECT_EQ(h.pet->place().edge_peek().has_value(), !row.drag);

        h.pet->on_left_release();
        EXPECT_FALSE(h.pet->place().dragging());
        EXPECT_FALSE(h.pet->place().edge_peek().has_value());
        if (row.drag) {
            EXPECT_EQ(h.program.read("pet_position.txt"),
                std::to_string(static_cast<int>(500 + row.dx)) + "," + std::to_string(static_cast<int>(300 + row.dy)));
            EXPECT_EQ(h.shell->bubbles.size(), bubbles_before);
        } else {
            // A click never writes the position file; only a finished drag does.
            EXPECT_FALSE(std::filesystem::exists(h.position_file()));
            ASSERT_EQ(h.shell->bubbles.size(), bubbles_before + 1);
            // The answer may be any line of the list, so the test checks membership instead of a
            // fixed text.
            const auto& lines = click_responses();
            EXPECT_NE(std::find(lines.begin(), lines.end(), h.shell->bubbles.back()), lines.end());
            EXPECT_EQ(h.pet->schedule().action(), "happy");
            EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 1.4);
            // The click replaces the remaining steps of the greeting with a single rest instead of
            // adding to them.
            EXPECT_EQ(h.pet->schedule().queue(), (std::vector<Step>{{"rest", 1.8, std::nullopt}}));
            EXPECT_GE(h.pet->schedule().calm_until(), h.clock.now() + 8.0);
        }
    }
}

TEST(PointerButtons, DragClampsAndBubbleFollowsAtMostEvery35ms)
{
    PetHarness h(HarnessOptions{}.started_at(500, 300));
    h.pet->_show_chat("在呢");
    h.pet->on_left_press(600, 400);
    h.pet->on_left_move(700, 400);
    const double drag_end = h.pet->schedule().action_end();
    // Read after the first drag move, so the count already includes any follow made by that move.
    // The next move comes 20 ms later and is held back; the one at 40 ms is past the 35 ms limit
    // and moves the bubble again.
    const std::size_t follows = h.shell->bubble_moves.size();
    h.clock.advance(0.02);
    h.pet->on_left_move(720, 400);
    EXPECT_EQ(h.shell->bubble_moves.size(), follows);
    h.clock.advance(0.02);
    h.pet->on_left_move(740, 400);
    EXPECT_EQ(h.shell->bubble_moves.size(), follows + 1);
    EXPECT_EQ(h.pet->schedule().action_end(), drag_end) << "drag is held once per drag";

    // Unclamped, the corner would be (500 - 2600, 300 + 4600) = (-2100, 4900). The drag limit
    // leaves one pixel of the footprint on the screen: 1 - 96 = -95 and 800 - 1 = 799. The release
    // then clamps to the whole footprint, and that corner is the one saved.
    h.pet->on_left_move(-2000, 5000);
    // Over several monitors a dragged window may hang off a screen as long as it touches one, so it can cross
    // to the next; it lands wholly on one.
    EXPECT_EQ(h.window(), (std::pair{-95, 799}));
    h.pet->on_left_release();
    EXPECT_EQ(h.window(), (std::pair{0, 634}));
    EXPECT_EQ(h.program.read("pet_position.txt"), "0,634");
}

TEST(PointerButtons, OnThePrimaryScreenOnlyADragStaysWhollyOnIt)
{
    // With this setting the stricter limit already holds during the drag, so the release has
    // nothing left to correct.
    PetHarness h(HarnessOptions{}.started_at(500, 300).with_config("PET_SCREENS = primary"));
    h.pet->on_left_press(600, 400);
    h.pet->on_left_move(-2000, 5000);
    EXPECT_EQ(h.window(), (std::pair{0, 634}));
    h.pet->on_left_release();
    EXPECT_EQ(h.program.read("pet_position.txt"), "0,634");
}

TEST(PointerButtons, ClickGuardAndDoubleClick)
{
    PetHarness h;
    h.without_blinks();
    const double first = h.clock.now();
    h.pet->on_left_press(10, 10);
    h.pet->on_left_release();
    EXPECT_EQ(h.pet->schedule().action(), "happy");
    h.tick_after(1.4);
    EXPECT_EQ(h.pet->schedule().action(), "rest");

    // Set from the first click, so the earlier tick does not add up. This click is 1.5 s after the
    // one that spoke and gets only a look, without a bubble.
    h.clock.set(first + 1.5);
    h.pet->on_left_press(10, 10);
    h.pet->on_left_release();
    EXPECT_EQ(h.pet->schedule().action(), "look");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 1.6);
    EXPECT_EQ(h.shell->bubbles.size(), 1u);

    // Now 2.0 s after the click that spoke but only 0.5 s after the quiet one. It speaks again, so
    // a quiet click does not restart the guard.
    h.clock.set(first + 2.0);
    h.pet->on_left_press(10, 10);
    h.pet->on_left_release();
    EXPECT_EQ(h.shell->bubbles.size(), 2u);
    EXPECT_EQ(h.pet->schedule().action(), "happy");

    // The double click opens the chat; its trailing release is not another click.
    h.clock.advance(0.2);
    h.pet->on_double_click();
    h.pet->on_left_release();
    EXPECT_EQ(h.shell->conversation_shown, 1);
    EXPECT_EQ(h.shell->bubbles.size(), 2u);
}

// ---- pointer sampling ------------------------------------------------------------------------------------

// Which modes and poses may watch is the schedule's rule (action_schedule_test.cpp); here the pointer sample
// reaches it: the activity from the configuration, the pose, the distance and the calm window.
TEST(PointerWatch, TheSampleStartsTheWatchOfAConfiguredLivelyPet)
{
    struct Row {
        const char* name;
        const char* config;
        const char* action = "rest";
        double distance = 200.0;
        double calm = 0.0;
        bool watches = true;
    };
    // Lively mode alone is not enough: it also needs a livelier motion detail or the big actions,
    // and those two do nothing in normal mode. The distance limit is inclusive, so 220 px still
    // watches and 221 px does not.
    const std::vector<Row> rows{
        {"lively, natural", "PET_ACTIVITY_MODE=lively\nPET_MOTION_DETAIL=natural"},
        {"lively, stable, big actions", "PET_ACTIVITY_MODE=lively\nPET_AUTO_BIG_ACTIONS=yes"},
        {"lively, stable", "PET_ACTIVITY_MODE=lively", "rest", 200.0, 0.0, false},
        {"normal mode", "PET_MOTION_DETAIL=expressive\nPET_AUTO_BIG_ACTIONS=yes", "rest", 200.0, 0.0, false},
        {"from look", "PET_ACTIVITY_MODE=lively\nPET_MOTION_DETAIL=natural", "look"},
        {"not while happy", "PET_ACTIVITY_MODE=lively\nPET_MOTION_DETAIL=natural", "happy", 200.0, 0.0, false},
        {"pointer at 220 px", "PET_ACTIVITY_MODE=lively\nPET_MOTION_DETAIL=natural", "rest", 220.0},
        {"pointer at 221 px", "PET_ACTIVITY_MODE=lively\nPET_MOTION_DETAIL=natural", "rest", 221.0, 0.0, false},
        {"inside the calm window", "PET_ACTIVITY_MODE=lively\nPET_MOTION_DETAIL=natural", "rest", 200.0, 0.5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PetHarness h(HarnessOptions{}.started_at(500, 300).with_config(row.config));
        PetController& pet = *h.pet;
        // The hold of 1.0 s is shorter than the watch, so the end checked below is the watch's own
        // 1.6 s and not what was left of this hold.
        pet._hold_action(row.action, 1.0);
        if (row.calm > 0) {
            pet._settle_after_interaction(row.calm, false);
        }
        // The distance is measured from a point at half the width and 30 % of the height: 500 + 96
        // / 2 = 548 and 300 + 49.8 = 349.8. With the pointer at that same height, the horizontal
        // offset is the whole distance.
        h.shell->pointer = std::pair{548.0 + row.distance, 300 + 166 * 0.3};
        // Fixes the random part of the cooldown, which then comes to 22 s before the scale for the
        // motion detail.
        h.random.push_fraction(0.5);
        pet._track_mouse();
        EXPECT_EQ(pet.schedule().action(), row.watches ? "mouse_watch" : row.action);
        if (row.watches) {
            EXPECT_DOUBLE_EQ(pet.schedule().action_end(), h.clock.now() + 1.6);
            EXPECT_DOUBLE_EQ(pet.schedule().next_pointer_watch(),
                h.clock.now() + 22.0 * _motion_cooldown_scale(pet.schedule().activity().motion_detail));
        }
    }
}

TEST(PointerWatch, CheckRunsAtMostEvery350ms)
{
    PetHarness h(
        HarnessOptions{}.started_at(500, 300).with_config("PET_ACTIVITY_MODE=lively\nPET_MOTION_DETAIL=natural"));
    // Runs far beyond the 1.6 s of a watch, so the last check can show that starting one does not
    // shorten the current action end.
    h.pet->_hold_action("rest", 30.0);
    const double head_y = 300 + 166 * 0.3;
    const double start = h.clock.now();
    h.shell->pointer = std::pair{548.0 + 300, head_y};
    h.pet->_track_mouse(); // the check runs, the pointer is too far
    h.shell->pointer = std::pair{548.0 + 100, head_y};
    // The failed check at the start still used up the interval. At 0.3 s the pointer is near
    // enough but no check is due; 0.36 s is past the 350 ms.
    h.clock.set(start + 0.3);
    h.pet->_track_mouse();
    EXPECT_EQ(h.pet->schedule().action(), "rest");
    EXPECT_EQ(h.gaze->directions.size(), 2u) << "the gaze still follows";
    h.clock.set(start + 0.36);
    h.pet->_track_mouse();
    EXPECT_EQ(h.pet->schedule().action(), "mouse_watch");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), start + 30.0) << "a longer action end is kept";
}

TEST(PointerWatch, MenuLivelyWatchesOnceCalmAndCooldownPass)
{
    PetHarness h(HarnessOptions{}.started_at(500, 300));
    // The table above shows that lively mode with stable detail does not watch, so the watch found
    // below also proves that the menu entry changes more than the mode.
    ASSERT_EQ(h.pet->schedule().activity().motion_detail, "stable");
    const double start = h.clock.now();
    h.pet->_lively_mode();
    h.shell->fire_timers(3600); // the bubble goes; the pet rests in a calm window
    const double calm_until = h.pet->schedule().calm_until();
    ASSERT_EQ(h.pet->schedule().action(), "rest");
    h.shell->pointer = std::pair{548.0 + 150, 300 + 166 * 0.3};
    std::optional<double> watched_at;
    // 240 ticks of 0.05 s bound the search to 12 s, so a pet that never watches fails the
    // assertion instead of looping forever.
    for (int i = 0; i < 240 && !watched_at; ++i) {
        h.tick_after(0.05);
        if (h.pet->schedule().action() == "mouse_watch") {
            watched_at = h.clock.now();
        }
    }
    ASSERT_TRUE(watched_at.has_value());
    EXPECT_GE(*watched_at, std::max(calm_until, start + 4.8));
    // The slack covers one check interval of 0.35 s plus one tick of 0.05 s, since the condition
    // may come true just after a check has run.
    EXPECT_LT(*watched_at, std::max(calm_until, start + 4.8) + 0.4);
}

// ---- window movement ----------------------------------------------------------------------------------

TEST(EdgePeekGlide, PeeksAtLeftEdgeWaitsAndReturnsToLook)
{
    PetHarness h(HarnessOptions{}.started_at(100, 300));
    h.without_blinks();
    const double start = h.clock.now();
    h.random.push_fraction(0.0); // return after 4.8 s
    h.pet->_play_command_action("edge_peek");
    ASSERT_TRUE(h.pet->place().edge_peek().has_value());

    double lowest_x = 1e9;
    while (h.clock.now() < start + 4.77) { // the last tick stays before the return time
        h.tick_after(0.016);
        lowest_x = std::min<double>(lowest_x, h.window().first);
    }
    // 14 % of 96 is 13.44, which gives -13 in whole pixels. The lowest x seen is the same, so the
    // glide does not overshoot.
    EXPECT_EQ(h.window(), (std::pair{-13, 300})) << "14 % of 96 px hides past the edge";
    EXPECT_EQ(lowest_x, -13);
    EXPECT_EQ(h.pet->schedule().action(), "edge_peek");

    std::optional<double> ended_at;
    while (h.clock.now() < start + 7.0 && !ended_at) {
        h.tick_after(0.016);
        if (!h.pet->place().edge_peek()) {
            ended_at = h.clock.now();
        }
    }
    ASSERT_TRUE(ended_at.has_value());
    EXPECT_EQ(h.pet->schedule().action(), "look");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), *ended_at + 1.0);
    // The glide back may end slightly short of its start, hence the tolerance of 3 px.
    EXPECT_NEAR(h.pet->place().x(), 100.0, 3.0);
    EXPECT_NEAR(h.window().first, 100, 3);
}

TEST(BackToScreen, AfterTheScreenShrank)
{
    // The largest corner on this screen is (1824, 914), so the saved position is used unchanged.
    // It lies wholly outside the smaller screen set later.
    PetHarness h(HarnessOptions{}.with_saved_position("1700,900").on_screen(1920, 1080));
    ASSERT_EQ(h.window(), (std::pair{1700, 900}));
    // A sequence with steps to come and a peek on its way.
    h.pet->_play_command_sequence("greet");
    ASSERT_FALSE(h.pet->schedule().queue().empty());
    h.pet->_start_edge_peek();
    h.shell->screen = std::pair{1280, 720};
    h.pet->_bring_back_to_screen();
    // The pet returns to fixed margins of 60 and 120 px from the right and bottom, not to the
    // nearest corner that fits, which would be (1184, 554).
    EXPECT_EQ(h.window(), (std::pair{1280 - 96 - 60, 720 - 166 - 120}));
    EXPECT_EQ(h.program.read("pet_position.txt"), "1124,434");
    EXPECT_TRUE(h.pet->schedule().queue().empty());
    EXPECT_FALSE(h.pet->place().edge_peek().has_value());
    EXPECT_EQ(h.shell->bubbles.back(), "我回来啦。");
    EXPECT_EQ(h.pet->schedule().action(), "look");
    EXPECT_DOUBLE_EQ(h.pet->schedule().action_end(), h.clock.now() + 2.4);
    EXPECT_GE(h.pet->schedule().calm_until(), h.clock.now() + 8.0);

    // Falling back to the first size of 1920 x 1080 would give (1764, 794), so the unchanged
    // corner shows that 1280 x 720 was remembered.
    h.shell->screen.reset(); // unreadable: the last known size stays
    h.pet->_bring_back_to_screen();
    EXPECT_EQ(h.window(), (std::pair{1124, 434}));
}

} // namespace
} // namespace velquin
