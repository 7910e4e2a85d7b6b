// The pet over several monitors: where it starts, where it peeks, where its bubble goes and where it moves when a
// monitor goes away. The rules themselves are tested in screen_layout_test.cpp; these check that the pet uses them.

#include "pet/controller_test_support.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace velquin::testing
{
namespace
{

Monitor monitor(int x, int y, int w, int h, bool primary = false)
{
    return Monitor{{x, y, w, h}, {x, y, w, h}, primary, 1.0};
}

/// Two 1280 x 800 monitors side by side, the primary on the left.
ScreenLayout side_by_side()
{
    return *ScreenLayout::from({monitor(0, 0, 1280, 800, true), monitor(1280, 0, 1280, 800)});
}

HarnessOptions on_two_monitors(int x, int y, const std::string& config = "")
{
    HarnessOptions options = HarnessOptions{}.started_at(x, y).with_config(config);
    options.monitors = side_by_side();
    return options;
}

TEST(SeveralMonitors, AStartPositionOnTheSecondMonitorIsKeptUnlessOnlyThePrimaryCounts)
{
    struct Row {
        const char* config;
        std::pair<int, int> window;
    };
    // clang-format off
    const Row rows[] = {
        {"",                       {1800, 400}},
        {"PET_SCREENS = all",      {1800, 400}},
        {"PET_SCREENS = primary",  {1184, 400}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.config);
        PetHarness h(on_two_monitors(1800, 400, row.config));
        EXPECT_EQ(h.window(), row.window);
    }
}

TEST(SeveralMonitors, EdgePeekAndBubbleUseTheMonitorThePetStandsOn)
{
    PetHarness h(on_two_monitors(2400, 400));
    h.pet->_start_edge_peek();
    ASSERT_TRUE(h.pet->place().edge_peek());
    // Near the right edge of the second monitor: it peeks out there, not at the desktop's left edge.
    EXPECT_EQ(h.pet->place().edge_peek()->target.first, 1280 + static_cast<int>(1280 - h.pet->place().width() * 0.86));

    // A wide bubble beside the pet at the first monitor's right edge stays on that monitor.
    PetHarness edge(on_two_monitors(1180, 400));
    edge.shell->bubble_dimensions = {300, 60};
    edge.pet->_show_chat("在这边说话");
    ASSERT_FALSE(edge.shell->bubble_moves.empty());
    EXPECT_EQ(edge.shell->bubble_moves.back().first, 1280 - 300);
}

TEST(SeveralMonitors, ThePetIsDrawnAtThePixelRatioOfTheMonitorItStandsOnWithoutMoving)
{
    HarnessOptions options = HarnessOptions{}.started_at(1800, 400);
    options.record_gaze = false;
    Monitor sharp = monitor(1280, 0, 1280, 800);
    sharp.device_pixel_ratio = 2.0;
    options.monitors = *ScreenLayout::from({monitor(0, 0, 1280, 800, true), sharp});
    PetHarness h(options);
    h.without_blinks();
    const std::size_t moves = h.shell->moves.size();

    // The frames for the 2x monitor are prepared on a worker; meanwhile the loop keeps ticking at frame pace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (h.shell->frames.back().pixel_ratio != 2.0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.tick_after(0.016);
    }
    const render::RendererFrame on_sharp = h.shell->frames.back();
    ASSERT_EQ(on_sharp.pixel_ratio, 2.0);
    EXPECT_EQ(h.shell->moves.size(), moves) << "switching frames does not move the window";

    // Dragged onto the 1x monitor, the next frame is at the character's own size again.
    h.pet->on_left_press(1850, 450);
    h.pet->on_left_move(700, 450);
    h.tick_after(0.016);
    h.pet->on_left_release();
    h.tick_after(0.016);
    // (The 1x frames are the comparison: when the worker is quick, even the very first frame was a 2x one.)
    EXPECT_EQ(h.shell->frames.back().pixel_ratio, 1.0);
    EXPECT_EQ(h.shell->frames.back().image.width(), on_sharp.image.width() / 2);
    EXPECT_EQ(h.shell->frames.back().image.height(), on_sharp.image.height() / 2);
}

TEST(SeveralMonitors, APetOnAMonitorThatGoesAwayMovesToTheNearestAndIsSaved)
{
    PetHarness h(on_two_monitors(2000, 300));
    ASSERT_TRUE(h.shell->screens_changed);
    h.shell->monitors = *ScreenLayout::from({monitor(0, 0, 1280, 800, true)});
    h.shell->screens_changed();
    const std::pair<int, int> expected{1280 - h.pet->place().width(), 300};
    EXPECT_EQ(h.window(), expected);
    EXPECT_EQ(h.program.read("pet_position.txt"), std::to_string(expected.first) + ",300");

    // A monitor that comes or goes elsewhere leaves a pet that is still wholly visible alone.
    const std::size_t moves = h.shell->moves.size();
    h.shell->monitors = side_by_side();
    h.shell->screens_changed();
    EXPECT_EQ(h.shell->moves.size(), moves);
}

} // namespace
} // namespace velquin::testing
