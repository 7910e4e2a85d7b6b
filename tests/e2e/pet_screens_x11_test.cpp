// The real launch_pet on a virtual X display of two monitors side by side: LEFT (primary) at 0..1280 and RIGHT at
// 1280..2560, both 800 high. Qt reads the monitors from RandR, so they are set with `xrandr --setmonitor` on one
// 2560x800 screen (Xvfb's +xinerama with two screens does not give Qt two monitors). The pet must stay where it is
// put on RIGHT, cross onto it by a drag, come back there at the next start, leave it for LEFT when RIGHT goes away,
// and peek past RIGHT's own right edge; with PET_SCREENS=primary the single-screen rules return.

#include "common/json_io.hpp"
#include "render/png_io.hpp"
#include "x11_session.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using json_io::Json;
using namespace testing::x11;

constexpr const char* kDesktopSize = "2560x800x24";
constexpr int kRightMonitorX = 1280;
constexpr int kDesktopWidth = 2560;

void on_two_monitors(const std::string& test_name)
{
    run_on_private_display(test_name, 300, kDesktopSize);
}

/// Splits the private display into LEFT (primary) and RIGHT; false when xrandr did not report both.
bool make_two_monitors()
{
    sh("xrandr --setmonitor '*LEFT' 1280/339x800/212+0+0 screen");
    sh("xrandr --setmonitor RIGHT 1280/339x800/212+1280+0 none");
    return sh("xrandr --listmonitors").find("Monitors: 2") != std::string::npos;
}

std::optional<std::string> saved_position(const PetFolder& folder)
{
    const std::string path = folder.child("pet_position.txt");
    return fs::exists(path) ? std::optional(testing::TempDir::read_path(path)) : std::nullopt;
}

std::string position_text(const Geometry& g)
{
    return std::to_string(g.x) + "," + std::to_string(g.y);
}

bool on_left(const Geometry& g)
{
    return g.x >= 0 && g.x + g.w <= kRightMonitorX && g.y >= 0 && g.y + g.h <= 800;
}

bool on_right(const Geometry& g)
{
    return g.x >= kRightMonitorX && g.x + g.w <= kDesktopWidth && g.y >= 0 && g.y + g.h <= 800;
}

/// The pet's window once it is shown, and where it stands then.
struct ShownPet {
    std::string window;
    Geometry placed;
};

std::optional<ShownPet> wait_for_pet(const PetFolder& folder)
{
    const auto window = wait_for_window("Velquin", 90);
    if (!window) {
        ADD_FAILURE() << "no pet window: " << folder.output();
        return std::nullopt;
    }
    const auto placed = window_geometry(*window);
    if (!placed) {
        ADD_FAILURE() << "no geometry for the pet window";
        return std::nullopt;
    }
    return ShownPet{*window, *placed};
}

void quit(const PetFolder& folder, BackgroundProcess& pet)
{
    folder.send_command(Json{{"action", "quit"}});
    EXPECT_EQ(pet.wait_exit(30), 0) << folder.output();
}

TEST(PetOnTwoMonitors, KeepsTheGivenPlaceOnTheSecondMonitorUnlessLimitedToThePrimary)
{
    if (!on_private_display()) {
        on_two_monitors("PetOnTwoMonitors.KeepsTheGivenPlaceOnTheSecondMonitorUnlessLimitedToThePrimary");
        return;
    }
    ASSERT_TRUE(make_two_monitors()) << sh("xrandr --listmonitors");

    // The pet's windows are frameless, so a window manager must not shift them; one row runs under openbox.
    struct Row {
        const char* label;
        const char* config;
        bool window_manager;
        int expected_x;
    };
    const std::vector<Row> rows = {
        {"every monitor (default), no window manager", "", false, 1800},
        {"every monitor, under openbox", "PET_SCREENS=all\n", true, 1800},
        // Flush with LEFT's right edge, the whole frame it shows on LEFT.
        {"primary only: pulled back onto LEFT", "PET_SCREENS=primary\n", false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PetFolder folder;
        folder.write("pet_config.ini", std::string("[DEFAULT]\nDEEPSEEK_API_KEY=\n") + row.config);
        std::unique_ptr<BackgroundProcess> openbox;
        if (row.window_manager) {
            openbox = std::make_unique<BackgroundProcess>(
                "/usr/bin/openbox", std::vector<std::string>{}, folder.str(), folder.child("openbox.txt"));
            ASSERT_TRUE(wait_for<bool>(30, []() -> std::optional<bool> {
                return sh("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos
                    ? std::optional(true)
                    : std::nullopt;
            })) << "openbox did not start";
        }
        const auto pet = folder.start_pet({"--x", "1800", "--y", "400", "--no-chat"});
        const auto shown = wait_for_pet(folder);
        ASSERT_TRUE(shown);
        const int expected_x = row.expected_x >= 0 ? row.expected_x : kRightMonitorX - shown->placed.w;
        EXPECT_EQ(shown->placed.x, expected_x);
        EXPECT_EQ(shown->placed.y, 400);
        // The place holds once the window manager (if any) has handled the window: proving that it does not move
        // needs a round trip on the server and a short while for a move to arrive.
        sh("xprop -root _NET_ACTIVE_WINDOW");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto later = window_geometry(shown->window);
        ASSERT_TRUE(later);
        EXPECT_EQ(later->x, expected_x);
        quit(folder, *pet);
    }
}

TEST(PetOnTwoMonitors, ADragCarriesThePetOntoTheSecondMonitorAndTheNextStartKeepsIt)
{
    if (!on_private_display()) {
        on_two_monitors("PetOnTwoMonitors.ADragCarriesThePetOntoTheSecondMonitorAndTheNextStartKeepsIt");
        return;
    }
    ASSERT_TRUE(make_two_monitors()) << sh("xrandr --listmonitors");
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\n");
    const Backdrop backdrop(folder);
    ASSERT_FALSE(backdrop.colour().empty()) << "the backdrop did not appear";
    const std::string shot = folder.child("shot.png");

    Geometry dropped;
    {
        const auto pet = folder.start_pet({"--x", "900", "--y", "300", "--no-chat"});
        const auto shown = wait_for_pet(folder);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(on_left(shown->placed)) << position_text(shown->placed);
        screenshot(shot);
        const auto grab = point_on_character(shot, shown->placed, backdrop.colour());
        ASSERT_TRUE(grab) << "no character pixel on the middle column";
        const auto [grab_x, grab_y] = *grab;

        // By (+800, +60) in steps across the border between the monitors, then released.
        sh("xdotool mousemove " + std::to_string(grab_x) + " " + std::to_string(grab_y) + " sleep 0.2 mousedown 1");
        for (int step = 1; step <= 20; ++step) {
            sh("xdotool mousemove " + std::to_string(grab_x + 40 * step) + " " + std::to_string(grab_y + 3 * step)
                + " sleep 0.05");
        }
        sh("xdotool sleep 0.2 mouseup 1");
        const auto landed = wait_for<Geometry>(30, [&]() -> std::optional<Geometry> {
            const auto g = window_geometry(shown->window);
            // The pet may drift a little on its own after the drag.
            return g && std::abs(g->x - 1700) <= 30 && std::abs(g->y - 360) <= 30 ? g : std::nullopt;
        });
        ASSERT_TRUE(landed) << "window at " << position_text(window_geometry(shown->window).value_or(Geometry{}));
        EXPECT_TRUE(on_right(*landed)) << position_text(*landed);
        screenshot(::testing::TempDir() + "/screens_dragged_onto_right.png");

        // The release saves the place; quitting keeps it.
        const auto saved = wait_for<std::string>(30, [&] { return saved_position(folder); });
        ASSERT_TRUE(saved);
        quit(folder, *pet);
        const auto kept = saved_position(folder);
        ASSERT_TRUE(kept);
        const auto comma = kept->find(',');
        ASSERT_NE(comma, std::string::npos) << *kept;
        dropped = Geometry{std::stoi(kept->substr(0, comma)), std::stoi(kept->substr(comma + 1)), landed->w, landed->h};
        EXPECT_TRUE(on_right(dropped)) << *kept;
        EXPECT_LE(std::abs(dropped.x - 1700), 30) << *kept;
    }

    // Started again with no place given, the pet comes back where it was left, on RIGHT.
    const auto pet = folder.start_pet({"--no-chat"});
    const auto shown = wait_for_pet(folder);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->placed.x, dropped.x);
    EXPECT_EQ(shown->placed.y, dropped.y);
    quit(folder, *pet);
}

/// Of the 2 x 2 blocks of device pixels (counted from `area`'s corner) that show something other than the
/// desktop, the share that is not one colour. A frame for one logical pixel per device pixel, enlarged by the
/// toolkit onto a 2x monitor, gives blocks of one colour (share 0).
double share_of_mixed_blocks(const std::string& shot, const Geometry& area, const std::string& desktop)
{
    const std::string crop = shot + ".crop.png";
    sh("convert " + shot + " -crop " + std::to_string(area.w) + "x" + std::to_string(area.h) + "+"
        + std::to_string(area.x) + "+" + std::to_string(area.y) + " +repage PNG32:" + crop);
    const render::Image image = render::decode_png(crop);
    const auto rgb = [&](int x, int y) {
        const std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    const int backdrop = std::stoi(desktop.substr(1), nullptr, 16);
    int drawn = 0;
    int mixed = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const int block[] = {rgb(x, y), rgb(x + 1, y), rgb(x, y + 1), rgb(x + 1, y + 1)};
            if (std::all_of(std::begin(block), std::end(block), [&](int c) { return c == backdrop; })) {
                continue;
            }
            ++drawn;
            mixed += std::any_of(std::begin(block), std::end(block), [&](int c) { return c != block[0]; }) ? 1 : 0;
        }
    }
    return drawn == 0 ? 0.0 : static_cast<double>(mixed) / drawn;
}

TEST(PetOnTwoMonitors, OnAMonitorOfTwiceThePixelRatioThePetKeepsItsSizeAndIsDrawnFromFramesTwiceAsLarge)
{
    if (!on_private_display()) {
        on_two_monitors(
            "PetOnTwoMonitors.OnAMonitorOfTwiceThePixelRatioThePetKeepsItsSizeAndIsDrawnFromFramesTwiceAsLarge");
        return;
    }
    ASSERT_TRUE(make_two_monitors()) << sh("xrandr --listmonitors");
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nPET_WINDOW=fallback\n");
    const Backdrop backdrop(folder);
    ASSERT_FALSE(backdrop.colour().empty()) << "the backdrop did not appear";
    // LEFT at 100 %, RIGHT at 200 %: Qt's logical desktop is LEFT 0..1280 and RIGHT from 1280, 640 x 400 wide.
    ::setenv("QT_SCREEN_SCALE_FACTORS", "1;2", 1);
    struct Shown {
        Geometry window;
        double mixed = 0.0;
        /// Pixels of the plain window's key colour inside the chat prompt's window: its outline let them show.
        int key_pixels_in_bubble = -1;
    };
    const auto show_at = [&](const char* x, const char* y, const std::string& shot, int width) -> std::optional<Shown> {
        const auto pet = folder.start_pet({"--x", x, "--y", y, "--no-chat"});
        const auto shown = wait_for_pet(folder);
        if (!shown) {
            return std::nullopt;
        }
        // The frames for the 2x monitor are prepared after the first one is shown: wait for the window to take them
        // (to be `width` wide; 0: any).
        const auto settled = wait_for<Geometry>(30, [&]() -> std::optional<Geometry> {
            const auto g = window_geometry(shown->window);
            return g && (width == 0 || g->w == width) ? g : std::nullopt;
        });
        Shown result{settled.value_or(shown->placed), 0.0};
        // The resized window shows the new frames from its next tick on. The default character moves all the time,
        // so no still picture tells from outside that this has happened: give it a few ticks.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot(shot);
        result.mixed = share_of_mixed_blocks(shot, result.window, backdrop.colour());

        // A double click opens the prompt over the character, shaped on the same monitor's scale.
        sh("xdotool mousemove " + std::to_string(result.window.x + result.window.w / 2) + " "
            + std::to_string(result.window.y + result.window.h * 2 / 3) + " click --repeat 2 --delay 80 1");
        if (const auto bubble = wait_for_window("Velquin·聊天", 30)) {
            const auto area = window_geometry(*bubble);
            if (area) {
                wait_for_still_picture(shot + ".bubble.png", *area, 10);
                const auto colours = colours_in(shot + ".bubble.png", *area);
                const auto key = colours.find("#010203");
                result.key_pixels_in_bubble = key == colours.end() ? 0 : key->second;
            }
        }
        quit(folder, *pet);
        return result;
    };
    const auto left = show_at("300", "300", ::testing::TempDir() + "/screens_dpi_left_1x.png", 0);
    ASSERT_TRUE(left);
    const auto right = show_at("1500", "100", ::testing::TempDir() + "/screens_dpi_right_2x.png", 2 * left->window.w);
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");
    ASSERT_TRUE(right);

    EXPECT_EQ(left->window.x, 300);
    EXPECT_EQ(left->window.y, 300);
    // Logical (1500, 100) on RIGHT is device pixel (1280 + 2 * 220, 200); the window has twice the device pixels
    // of the one on LEFT, so it shows the character at the same logical size.
    EXPECT_EQ(right->window.x, 1720);
    EXPECT_EQ(right->window.y, 200);
    EXPECT_EQ(right->window.w, 2 * left->window.w);
    EXPECT_EQ(right->window.h, 2 * left->window.h);
    EXPECT_GT(right->mixed, 0.25) << "the 2x window shows an enlarged 1x frame";
    EXPECT_EQ(left->key_pixels_in_bubble, 0);
    EXPECT_EQ(right->key_pixels_in_bubble, 0) << "the prompt's outline does not fit it on the 2x monitor";
}

TEST(PetOnTwoMonitors, LosingTheSecondMonitorMovesThePetOntoTheFirstAndSavesIt)
{
    if (!on_private_display()) {
        on_two_monitors("PetOnTwoMonitors.LosingTheSecondMonitorMovesThePetOntoTheFirstAndSavesIt");
        return;
    }
    ASSERT_TRUE(make_two_monitors()) << sh("xrandr --listmonitors");
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\n");
    const auto pet = folder.start_pet({"--x", "1800", "--y", "400", "--no-chat"});
    const auto shown = wait_for_pet(folder);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(on_right(shown->placed)) << position_text(shown->placed);

    sh("xrandr --delmonitor RIGHT");
    ASSERT_NE(sh("xrandr --listmonitors").find("Monitors: 1"), std::string::npos) << sh("xrandr --listmonitors");
    const auto moved = wait_for<Geometry>(30, [&]() -> std::optional<Geometry> {
        const auto g = window_geometry(shown->window);
        return g && on_left(*g) ? g : std::nullopt;
    });
    ASSERT_TRUE(moved) << "window at " << position_text(window_geometry(shown->window).value_or(Geometry{}));
    // The nearest place on LEFT: against its right edge, at the same height.
    EXPECT_EQ(moved->x, kRightMonitorX - moved->w);
    EXPECT_EQ(moved->y, 400);
    const auto saved = wait_for<std::string>(
        10, [&] { return saved_position(folder) == position_text(*moved) ? saved_position(folder) : std::nullopt; });
    EXPECT_TRUE(saved) << saved_position(folder).value_or("no saved position");
    quit(folder, *pet);
}

TEST(PetOnTwoMonitors, AnEdgePeekOnTheSecondMonitorHangsPastItsRightEdge)
{
    if (!on_private_display()) {
        on_two_monitors("PetOnTwoMonitors.AnEdgePeekOnTheSecondMonitorHangsPastItsRightEdge");
        return;
    }
    ASSERT_TRUE(make_two_monitors()) << sh("xrandr --listmonitors");
    PetFolder folder;
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\n");
    const Backdrop backdrop(folder);
    ASSERT_FALSE(backdrop.colour().empty()) << "the backdrop did not appear";
    const auto pet = folder.start_pet({"--x", "2300", "--y", "400", "--no-chat"});
    const auto shown = wait_for_pet(folder);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->placed.x, 2300);

    // The character is drawn there, on RIGHT.
    const std::string shot = ::testing::TempDir() + "/screens_pet_on_right.png";
    screenshot(shot);
    const auto colours = colours_in(shot, shown->placed);
    const int area = shown->placed.w * shown->placed.h;
    const int desktop = colours.count(backdrop.colour()) ? colours.at(backdrop.colour()) : 0;
    EXPECT_GT(area - desktop, area / 20) << "the character is drawn on the second monitor";

    folder.send_command(Json{{"action", "play_action"}, {"pet_action", "edge_peek"}});
    const int past_edge = kDesktopWidth - shown->placed.w;
    const auto peeking = wait_for<Geometry>(10, [&]() -> std::optional<Geometry> {
        const auto g = window_geometry(shown->window);
        return g && g->x > past_edge ? g : std::nullopt;
    });
    ASSERT_TRUE(peeking) << "the pet did not hang past RIGHT's right edge; window at "
                         << position_text(window_geometry(shown->window).value_or(Geometry{}));
    EXPECT_LT(peeking->x, kDesktopWidth) << "part of the character stays on the monitor";
    screenshot(::testing::TempDir() + "/screens_edge_peek_on_right.png");
    quit(folder, *pet);
}

} // namespace
} // namespace velquin
