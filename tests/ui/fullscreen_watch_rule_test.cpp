// When the active window counts as fullscreen in front of the pet.

#include "ui/fullscreen_watch_rule.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace velquin::ui
{
namespace
{

// Two monitors of equal size side by side: kRight begins at x 1280, the first column past kLeft,
// so they share no pixel.
constexpr ScreenArea kLeft{0, 0, 1280, 800};
constexpr ScreenArea kRight{1280, 0, 1280, 800};

TEST(FullscreenWatchRule, WhatCountsAsCoveringThePetsMonitor)
{
    struct Row {
        const char* name;
        ScreenArea window;
        ScreenArea monitor;
        bool covers;
    };
    // The panel rows bracket the tolerance: under 30 px the window keeps 770 of 800 lines (96 %)
    // and counts, under 100 px it keeps 700 (87.5 %) and does not. The window off the middle has
    // the monitor's full size but overlaps only x 700-1279, 580 of 1280 columns. An empty monitor
    // is covered by nothing.
    const Row rows[] = {
        {"exactly the monitor", kLeft, kLeft, true},
        {"the other monitor", kRight, kLeft, false},
        {"spanning both", {0, 0, 2560, 800}, kRight, true},
        {"a maximised window under a 30 px panel", {0, 30, 1280, 770}, kLeft, true},
        {"a window under a 100 px panel", {0, 100, 1280, 700}, kLeft, false},
        {"half the monitor", {0, 0, 640, 800}, kLeft, false},
        {"a large window off the middle", {700, 0, 1280, 800}, kLeft, false},
        {"a monitor right of and below the origin", {1280, 800, 1280, 800}, {1280, 800, 1280, 800}, true},
        {"no monitor known", kLeft, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(covers_monitor(row.window, row.monitor), row.covers);
    }
}

TEST(FullscreenWatchRule, OnlyAViewableFullscreenWindowOnThePetsMonitorCounts)
{
    // Arbitrary but distinct numbers. kAbove stands first in the list below, so the fullscreen
    // state has to be found at any position and not just at the front.
    const FullscreenAtoms atoms{101, 102};
    constexpr std::uint32_t kAbove = 103;
    const std::vector<std::uint32_t> fullscreen{kAbove, atoms.fullscreen};
    struct Row {
        const char* name;
        ActiveWindowFacts window;
        ScreenArea monitor;
        bool in_front;
    };
    // Each rejected row breaks one condition or more: the window must exist, be viewable, carry
    // the fullscreen state without the hidden one, and cover the pet's monitor. State and size are
    // both required, as the normal window and the not yet resized one show.
    const Row rows[] = {
        {"fullscreen on the pet's monitor", {true, true, fullscreen, kLeft}, kLeft, true},
        {"no active window", {}, kLeft, false},
        {"named but destroyed", {false, false, {}, {}}, kLeft, false},
        {"minimised (unmapped)", {true, false, fullscreen, kLeft}, kLeft, false},
        {"minimised (hidden state)", {true, true, {atoms.hidden, atoms.fullscreen}, kLeft}, kLeft, false},
        {"a normal window as large as the monitor", {true, true, {kAbove}, kLeft}, kLeft, false},
        {"fullscreen state before the manager resized it",
            {true, true, fullscreen, {100, 100, 640, 400}},
            kLeft,
            false},
        {"fullscreen on the other monitor", {true, true, fullscreen, kLeft}, kRight, false},
        {"fullscreen on the other monitor, the pet there too", {true, true, fullscreen, kRight}, kRight, true},
        {"no monitor known", {true, true, fullscreen, kLeft}, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fullscreen_in_front(row.window, atoms, row.monitor), row.in_front);
    }
    // A server without the fullscreen atom (0) never matches an empty slot in the list.
    const ActiveWindowFacts zero_state{true, true, {0}, kLeft};
    // This window exists, is viewable and covers the monitor, so the zero atom is the one thing
    // left to refuse it.
    EXPECT_FALSE(fullscreen_in_front(zero_state, FullscreenAtoms{}, kLeft));
}

} // namespace
} // namespace velquin::ui
