// The pet with the free-roam switch on, under the fake clock: falls, throws, riding and losing a window, walks, and
// the switch off leaving everything where the user put it.

#include "controller_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using testing::HarnessOptions;
using testing::PetHarness;

// Size 160 on a 1280 x 800 screen: footprint 96 x 166, so standing on the bottom of the screen the corner's y is
// 634 and the right-most corner's x is 1184.
constexpr int kFloorY = 634;
constexpr int kRightMostX = 1184;
constexpr double kFrame = 1.0 / 60.0;
const std::string kOn = "PET_FREE_ROAM=true";

DesktopWindow window_at(std::uint64_t id, int x, int y, int width, int height)
{
    DesktopWindow window;
    window.id = id;
    window.frame = ScreenRect{x, y, width, height};
    return window;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Picks the character up at its middle and lets go after `hold_still` seconds without moving: a drop.
void lift_and_drop(PetHarness& h, double lift, double hold_still = 0.3)
{
    const Position at = h.pet->place().position();
    const double px = at.first + 40;
    const double py = at.second + 80;
    h.pet->on_left_press(px, py);
    h.clock.advance(0.02);
    h.pet->on_left_move(px, py - lift);
    h.clock.advance(hold_still);
    h.pet->on_left_release();
}

/// Ticks a frame at a time until the character stands (or `limit` seconds pass); returns the time it took.
double run_until_standing(PetHarness& h, double limit = 5.0)
{
    double passed = 0.0;
    while (passed < limit && h.pet->desktop_life().wants_frames()) {
        h.tick_after(kFrame);
        passed += kFrame;
    }
    return passed;
}

TEST(DesktopLife, ADropFallsWithGravityAndLandsOnTheFloorInTheExpectedTime)
{
    PetHarness h(HarnessOptions{}.with_config(kOn).started_at(500, 100));
    // It starts on the ground below where it was put, without a fall.
    EXPECT_EQ(h.window(), (std::pair{500, kFloorY}));
    ASSERT_NE(h.shell->desktop_windows_changed, nullptr) << "the pet watches the desktop's windows";

    lift_and_drop(h, 400);
    ASSERT_TRUE(h.pet->desktop_life().falling());
    EXPECT_EQ(h.pet->schedule().action(), "drag") << "it flails while it falls";
    // 400 px at 2500 px/s^2: sqrt(2 * 400 / 2500) = 0.566 s.
    const double took = run_until_standing(h);
    EXPECT_NEAR(took, std::sqrt(2.0 * 400 / 2500), 2 * kFrame);
    EXPECT_EQ(h.window(), (std::pair{500, kFloorY}));
    EXPECT_EQ(h.pet->schedule().action(), "nod") << "a short landing motion";
    EXPECT_EQ(read_text(h.position_file()), "500," + std::to_string(kFloorY)) << "where it stands is saved";
    // Standing, it asks for no frame of its own.
    EXPECT_FALSE(h.pet->desktop_life().wants_frames());
}

TEST(DesktopLife, AThrowToTheRightBouncesOffTheMonitorsEdgeAndLands)
{
    PetHarness h(HarnessOptions{}.with_config(kOn).started_at(900, 100));
    const double px = 940;
    const double py = kFloorY + 80;
    h.pet->on_left_press(px, py);
    // A quick flick to the right and up: 25 px every 10 ms, 2500 px/s.
    for (int i = 1; i <= 10; ++i) {
        h.clock.advance(0.01);
        h.pet->on_left_move(px + 25.0 * i, py - 30.0 * i);
    }
    h.pet->on_left_release();
    ASSERT_TRUE(h.pet->desktop_life().falling());
    const std::size_t thrown_at = h.shell->moves.size();
    run_until_standing(h);

    const std::vector<std::pair<int, int>> flight(h.shell->moves.begin() + thrown_at, h.shell->moves.end());
    ASSERT_FALSE(flight.empty());
    const auto furthest =
        std::max_element(flight.begin(), flight.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(furthest->first, kRightMostX) << "it reached the right edge and no further";
    EXPECT_LT(h.window().first, kRightMostX - 20) << "and came back off it";
    EXPECT_EQ(h.window().second, kFloorY);
    for (const auto& [x, y] : flight) {
        EXPECT_GE(x, 0);
        EXPECT_LE(x, kRightMostX);
        EXPECT_LE(y, kFloorY);
    }
}

TEST(DesktopLife, ItLandsOnAWindowRidesWhenItMovesAndFallsWhenItCloses)
{
    PetHarness h(HarnessOptions{}.with_config(kOn).started_at(400, 100));
    EXPECT_EQ(h.window(), (std::pair{400, kFloorY})) << "before the desktop's windows are known: the floor";
    // The first list: it stands on the window below where it was put, without a fall.
    h.shell->desktop_windows_changed({window_at(7, 300, 400, 500, 300)});
    EXPECT_EQ(h.window(), (std::pair{400, 400 - 166}));
    EXPECT_FALSE(h.pet->desktop_life().wants_frames());

    lift_and_drop(h, 100);
    run_until_standing(h);
    EXPECT_EQ(h.window(), (std::pair{400, 400 - 166})) << "dropped, it lands on the window's top edge again";
    // A window that opens above its feet is no ground.
    h.shell->desktop_windows_changed({window_at(7, 300, 400, 500, 300), window_at(9, 350, 100, 200, 100)});
    EXPECT_EQ(h.window(), (std::pair{400, 400 - 166}));

    // The window moves: the character rides along, at once and without frames of its own.
    h.shell->desktop_windows_changed({window_at(7, 360, 430, 500, 300)});
    EXPECT_EQ(h.window(), (std::pair{460, 430 - 166}));
    EXPECT_FALSE(h.pet->desktop_life().wants_frames());

    // A list that leaves its window where it is moves nothing.
    const std::size_t moves = h.shell->moves.size();
    h.shell->desktop_windows_changed({window_at(7, 360, 430, 500, 300), window_at(8, 1000, 0, 100, 100)});
    EXPECT_EQ(h.shell->moves.size(), moves);

    // The window closes: it falls to the floor.
    h.shell->desktop_windows_changed({});
    EXPECT_TRUE(h.pet->desktop_life().falling());
    const double took = run_until_standing(h);
    EXPECT_NEAR(took, std::sqrt(2.0 * (kFloorY - (430 - 166)) / 2500), 2 * kFrame);
    EXPECT_EQ(h.window(), (std::pair{460, kFloorY}));
}

TEST(DesktopLife, TheFirstFramesSizeAndTheFirstWindowListKeepThePlaceItWasPutAt)
{
    // The window takes the first frame's size before the desktop's windows are known: the character still stands
    // on the window below the place it was given, not on the floor it stood on meanwhile.
    PetHarness h(HarnessOptions{}.with_config(kOn).started_at(360, 40));
    h.shell->window_dimensions = std::pair{107, 179};
    h.tick_after(kFrame);
    EXPECT_EQ(h.window(), (std::pair{360, 800 - 179}));
    h.shell->desktop_windows_changed({window_at(7, 300, 400, 366, 159)});
    EXPECT_EQ(h.window(), (std::pair{360, 400 - 179}));
    // A later list no longer puts it back: it stays on its window.
    h.shell->desktop_windows_changed({window_at(7, 300, 400, 366, 159)});
    EXPECT_EQ(h.window(), (std::pair{360, 400 - 179}));
}

TEST(DesktopLife, AMinimisedWindowIsNoGroundAnyMore)
{
    PetHarness h(HarnessOptions{}.with_config(kOn).started_at(400, 100));
    h.shell->desktop_windows_changed({window_at(7, 300, 400, 500, 300)});
    lift_and_drop(h, 500);
    run_until_standing(h);
    ASSERT_EQ(h.window().second, 400 - 166);
    DesktopWindow minimised = window_at(7, 300, 400, 500, 300);
    minimised.visible = false;
    h.shell->desktop_windows_changed({minimised});
    run_until_standing(h);
    EXPECT_EQ(h.window().second, kFloorY);
}

TEST(DesktopLife, AnIdleWalkMovesAFewTensOfPixelsCalmlyAndEndsInRest)
{
    PetHarness h(HarnessOptions{}.with_config(kOn + "\nPET_ACTIVITY_MODE=lively").started_at(500, 100));
    h.without_blinks();
    // Unscripted choices fall above the walk's chance; every walk is 55 px long.
    h.random.set_default_fraction(0.5);
    h.run_for(30.0); // past the start's calm
    ASSERT_EQ(h.window(), (std::pair{500, kFloorY}));
    // The next idle pick (a rest) becomes a walk to the right.
    h.random.push_choice(0.0);
    h.random.push_choice(0.0);
    h.random.push_choice(0.9);
    h.pet->_set_next_action();
    ASSERT_TRUE(h.pet->desktop_life().walking());
    EXPECT_EQ(h.pet->schedule().action(), "walk");
    h.run_for(1.0, kFrame);
    EXPECT_NEAR(h.window().first, 500 + 36, 2) << "36 px a second";
    EXPECT_EQ(h.window().second, kFloorY);
    h.run_for(1.0, kFrame);
    EXPECT_FALSE(h.pet->desktop_life().walking());
    EXPECT_EQ(h.window(), (std::pair{555, kFloorY}));
    EXPECT_EQ(h.pet->schedule().action(), "rest");
    int saved_x = 0;
    int saved_y = 0;
    ASSERT_EQ(std::sscanf(read_text(h.position_file()).c_str(), "%d,%d", &saved_x, &saved_y), 2);
    EXPECT_NEAR(saved_x, 555, 1) << "where the walk ended is saved";
    EXPECT_EQ(saved_y, kFloorY);
}

TEST(DesktopLife, AWalkStopsForABubbleAndNeverStartsInQuietMode)
{
    PetHarness h(HarnessOptions{}.with_config(kOn).started_at(500, 100));
    h.without_blinks();
    h.random.set_default_fraction(0.5);
    h.run_for(30.0);
    h.random.push_choice(0.0);
    h.random.push_choice(0.0);
    h.pet->_set_next_action();
    ASSERT_TRUE(h.pet->desktop_life().walking());
    h.run_for(0.3, kFrame);
    h.pet->_show_chat("你好", 2000);
    EXPECT_FALSE(h.pet->desktop_life().walking());
    const auto stopped = h.window();
    h.run_for(1.0, kFrame);
    EXPECT_EQ(h.window(), stopped);

    h.pet->_quiet_mode();
    h.run_with_timers(30.0);
    h.random.push_choice(0.0);
    h.random.push_choice(0.0);
    h.pet->_set_next_action();
    EXPECT_FALSE(h.pet->desktop_life().walking());
}

TEST(DesktopLife, ThePlayedWalkTakesStepsExceptInQuietMode)
{
    for (const char* mode : {"normal", "quiet"}) {
        SCOPED_TRACE(mode);
        PetHarness h(HarnessOptions{}.with_config(kOn + "\nPET_ACTIVITY_MODE=" + mode).started_at(500, 100));
        h.without_blinks();
        h.random.set_default_fraction(0.5);
        h.pet->_play_command_action("walk");
        EXPECT_EQ(h.pet->schedule().action(), "walk");
        h.run_for(3.0, kFrame);
        EXPECT_EQ(h.window().first, std::string(mode) == "quiet" ? 500 : 500 + 55);
        EXPECT_EQ(h.window().second, kFloorY);
    }
}

TEST(DesktopLife, SwitchedOffNothingMovesOnItsOwn)
{
    PetHarness h(HarnessOptions{}.started_at(500, 100));
    EXPECT_EQ(h.window(), (std::pair{500, 100})) << "it stays where it was put";
    EXPECT_EQ(h.shell->desktop_windows_changed, nullptr) << "no window list is watched";
    lift_and_drop(h, 50);
    const std::size_t moves = h.shell->moves.size();
    const auto dropped = h.window();
    h.run_with_timers(60.0);
    EXPECT_EQ(h.shell->moves.size(), moves);
    EXPECT_EQ(h.window(), dropped);
    EXPECT_EQ(dropped, (std::pair{500, 50}));
}

TEST(DesktopLife, TheSavedSettingTurnsItOnAndOffWhileRunning)
{
    PetHarness h(HarnessOptions{}.started_at(500, 100));
    h.program.write("pet_config.ini", "[DEFAULT]\n" + kOn + "\n");
    h.pet->_apply_saved_settings({"PET_FREE_ROAM"}, std::nullopt);
    EXPECT_EQ(h.window(), (std::pair{500, kFloorY}));
    EXPECT_NE(h.shell->desktop_windows_changed, nullptr);
    EXPECT_EQ(h.pet->status_channel().command_file().empty(), false);

    h.program.write("pet_config.ini", "[DEFAULT]\nPET_FREE_ROAM=false\n");
    h.pet->_apply_saved_settings({"PET_FREE_ROAM"}, std::nullopt);
    EXPECT_FALSE(h.pet->desktop_life().on());
    EXPECT_EQ(h.shell->desktop_windows_changed, nullptr);
    lift_and_drop(h, 200);
    h.run_for(2.0);
    EXPECT_EQ(h.window(), (std::pair{500, kFloorY - 200}));
}

TEST(DesktopLife, BroughtBackToTheScreenItFallsFromTheHomeCornerOntoTheGround)
{
    PetHarness h(HarnessOptions{}.with_config(kOn).started_at(100, 100));
    // The home corner (1060, 520) has its feet at y 686, just above this window.
    h.shell->desktop_windows_changed({window_at(7, 1000, 700, 280, 100)});
    h.pet->_bring_back_to_screen();
    run_until_standing(h);
    EXPECT_EQ(h.window().second, 700 - 166);
    EXPECT_GE(h.window().first, 0);
    EXPECT_LE(h.window().first, kRightMostX);
}

} // namespace
} // namespace velquin
