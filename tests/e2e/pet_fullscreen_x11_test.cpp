// The real launch_pet under openbox on a virtual X display, with a fullscreen xterm opened in front of it and then
// closed: by default the pet's window goes away within a moment and comes back where it was once the xterm is
// closed; with PET_HIDE_IN_FULLSCREEN=false it stays. A screenshot of each phase is kept in the temporary folder
// (e2e-shots). Every wait has a deadline; only the step-aside itself is held to a few seconds.

#include "x11_session.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;
using Clock = std::chrono::steady_clock;

constexpr double kStepAsideSeconds = 3.0;

double seconds_since(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

/// Whether the window is mapped and all its ancestors are (xwininfo's "IsViewable").
bool viewable(const std::string& id)
{
    return sh("xwininfo -id " + id).find("Map State: IsViewable") != std::string::npos;
}

/// The moment the window's viewable state becomes `wanted`, within `seconds`.
std::optional<Clock::time_point> wait_viewable(const std::string& id, bool wanted, double seconds)
{
    return wait_for<Clock::time_point>(
        seconds,
        [&]() -> std::optional<Clock::time_point> {
            return viewable(id) == wanted ? std::optional(Clock::now()) : std::nullopt;
        },
        30);
}

/// Whether the character shows in `window` within a few seconds: more than a twentieth of it is not the bare root
/// window's black. `take_shot` takes a screenshot and gives its path.
bool character_drawn(const Geometry& window, const std::function<std::string()>& take_shot)
{
    const int area = window.w * window.h;
    return wait_for<bool>(
        10,
        [&]() -> std::optional<bool> {
            const auto colours = colours_in(take_shot(), window);
            const int black = colours.count("#000000") ? colours.at("#000000") : 0;
            return area - black > area / 20 ? std::optional(true) : std::nullopt;
        },
        200)
        .has_value();
}

struct Case {
    const char* name;
    const char* config; ///< added to the [DEFAULT] section
    bool steps_aside;
};

TEST(PetFullscreenOnX11, StepsAsideForAFullscreenWindowAndComesBackInPlace)
{
    if (!on_private_display()) {
        run_on_private_display("PetFullscreenOnX11.StepsAsideForAFullscreenWindowAndComesBackInPlace");
        return;
    }
    testing::TempDir desktop;
    const BackgroundProcess openbox("/usr/bin/openbox", {}, desktop.str(), desktop.child("openbox.txt"));
    ASSERT_TRUE(wait_for_window_manager(30)) << "openbox did not start";
    const fs::path shots = fs::path(::testing::TempDir()) / "e2e-shots";
    fs::create_directories(shots);

    const Case cases[] = {
        {"default", "", true},
        {"kept", "PET_HIDE_IN_FULLSCREEN=false\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shot = [&](const char* phase) {
            std::string path = (shots / (std::string("fullscreen_") + c.name + "_" + phase + ".png")).string();
            screenshot(path);
            return path;
        };
        PetFolder folder;
        folder.write("pet_config.ini", std::string("[DEFAULT]\nDEEPSEEK_API_KEY=\n") + c.config);
        const auto pet = folder.start_pet({"--renderer", "tavi", "--x", "200", "--y", "300", "--no-chat"});
        const auto window = wait_for_window("Velquin", 90);
        ASSERT_TRUE(window) << folder.output();
        const auto placed = window_geometry(*window);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->x, 200);
        EXPECT_EQ(placed->y, 300);
        ASSERT_TRUE(character_drawn(*placed, [&] { return shot("1_before"); })) << "no character drawn";

        // A plain terminal first, then made fullscreen by the manager: a fullscreen request at start-up is placed
        // wherever the manager likes; the state asked of the managed window is what a user's toggle does.
        const std::string title = std::string("fullscreen-") + c.name;
        auto xterm = start_xterm(folder, title, {"-geometry", "+100+100"});
        const auto terminal = wait_for_window(title, 30);
        ASSERT_TRUE(terminal) << "the xterm did not show";
        ASSERT_TRUE(wait_for<bool>(30, [&]() -> std::optional<bool> {
            return active_window() == *terminal ? std::optional(true) : std::nullopt;
        })) << "the xterm did not become active";
        sh("wmctrl -i -r " + *terminal + " -b add,fullscreen");
        const auto opened = Clock::now();
        if (c.steps_aside) {
            const auto hidden = wait_viewable(*window, false, kStepAsideSeconds);
            ASSERT_TRUE(hidden) << "the pet stayed in front of the fullscreen window";
            std::printf("[e2e] pet hidden %.2f s after the fullscreen xterm showed\n",
                std::chrono::duration<double>(*hidden - opened).count());
        }
        const bool fullscreen = wait_for<bool>(30, [&]() -> std::optional<bool> {
            const auto g = window_geometry(*terminal);
            const bool full =
                sh("xprop -id " + *terminal + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
            // Covering the screen by the pet's own rule: its middle, and nine tenths of its area.
            return full && g && g->x <= 640 && g->x + g->w > 640 && g->y <= 400 && g->y + g->h > 400
                    && 10LL * g->w * g->h >= 9LL * 1280 * 800
                ? std::optional(true)
                : std::nullopt;
        }).has_value();
        ASSERT_TRUE(fullscreen) << "openbox did not make the xterm fullscreen: " << sh("xwininfo -id " + *terminal)
                                << sh("xprop -id " + *terminal + " _NET_WM_STATE");
        if (!c.steps_aside) {
            // Given the same few seconds the default pet needs to go away. The pet keeps its window mapped; whether
            // it shows above the fullscreen window is then the window manager's stacking (openbox puts the focused
            // fullscreen window above it).
            while (seconds_since(opened) < kStepAsideSeconds) {
                ASSERT_TRUE(viewable(*window)) << "the pet went away although told to stay";
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        }
        shot("2_fullscreen");

        sh("wmctrl -i -c " + *terminal);
        ASSERT_TRUE(xterm->wait_exit(30)) << "the xterm did not close";
        const auto closed = Clock::now();
        const auto back = wait_viewable(*window, true, kStepAsideSeconds);
        ASSERT_TRUE(back) << "the pet did not come back";
        if (c.steps_aside) {
            std::printf("[e2e] pet back %.2f s after the xterm closed\n",
                std::chrono::duration<double>(*back - closed).count());
        }
        const auto again = window_geometry(*window);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->x, placed->x) << "the pet came back elsewhere";
        EXPECT_EQ(again->y, placed->y) << "the pet came back elsewhere";
        // The character is drawn there again.
        EXPECT_TRUE(character_drawn(*again, [&] { return shot("3_closed"); })) << "no character drawn";

        ASSERT_EQ(::kill(pet->pid(), SIGTERM), 0);
        EXPECT_EQ(pet->wait_exit(30), 0) << folder.output();
    }
    std::printf("[e2e] screenshots: %s/fullscreen_*.png\n", shots.c_str());
}

} // namespace
} // namespace velquin
