// The real launch_pet with the free-roam switch under openbox on a private display: put above an xterm it stands
// on the xterm's title bar, and when the xterm closes it falls to the bottom of the screen; with the switch off it
// stays where it was put. Every wait has a deadline.

#include "common/json_io.hpp"
#include "desktop_session.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <string>
#include <thread>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;

constexpr int kScreenBottom = 800; // no panel: the work area is the whole 1280 x 800 screen

/// The top of the frame openbox draws around window `id` (its title bar's top edge), from xwininfo and
/// _NET_FRAME_EXTENTS; absent while either cannot be read.
std::optional<int> frame_top(const std::string& id)
{
    const std::string info = sh("xwininfo -id " + id);
    const std::string extents = sh("xprop -id " + id + " _NET_FRAME_EXTENTS");
    std::smatch y;
    std::smatch top;
    if (!std::regex_search(info, y, std::regex(R"(Absolute upper-left Y:\s+(-?\d+))"))
        || !std::regex_search(extents, top, std::regex(R"(= \d+, \d+, (\d+), \d+)")) || std::stoi(top[1]) == 0) {
        return std::nullopt;
    }
    return std::stoi(y[1]) - std::stoi(top[1]);
}

/// The pet window once its bottom edge stands at `bottom` (within a pixel).
std::optional<Geometry> wait_for_bottom(const std::string& window, int bottom, double seconds)
{
    return wait_for<Geometry>(seconds, [&]() -> std::optional<Geometry> {
        const auto g = window_geometry(window);
        return g && std::abs(g->y + g->h - bottom) <= 1 ? g : std::nullopt;
    });
}

/// A screenshot into the pet's folder, copied to $VELQUIN_E2E_SHOTS when that is set (to look at by eye).
void keep_screenshot(const PetFolder& folder, const std::string& name)
{
    screenshot(folder.child(name));
    if (const char* keep = std::getenv("VELQUIN_E2E_SHOTS")) {
        fs::copy_file(folder.child(name), fs::path(keep) / name, fs::copy_options::overwrite_existing);
    }
}

void quit(const PetFolder& folder, BackgroundProcess& pet)
{
    folder.send_command({{"action", "quit"}});
    EXPECT_EQ(pet.wait_exit(30), 0) << folder.output();
}

struct Desk {
    explicit Desk(const PetFolder& folder)
    {
        openbox = start_openbox(folder);
        if (!openbox || !wait_for_window_manager(30)) {
            return;
        }
        xterm = start_xterm(folder, "ground", {"-geometry", "60x10+300+400"});
        if (const auto id = wait_for_window("ground", 30)) {
            xterm_id = *id;
            top = wait_for<int>(20, [&] { return frame_top(xterm_id); });
        }
    }
    bool ready() const { return top.has_value(); }
    /// Closes the xterm through the window manager and waits for it to go.
    bool close_xterm() const
    {
        sh("wmctrl -i -c " + xterm_id);
        return xterm->wait_exit(30).has_value();
    }

    std::unique_ptr<BackgroundProcess> openbox;
    std::unique_ptr<BackgroundProcess> xterm;
    std::string xterm_id;
    std::optional<int> top;
};

TEST(PetFreeRoamX11, PutAboveAnXtermItStandsOnItsTitleBarAndFallsWhenItCloses)
{
    if (!on_private_display()) {
        run_on_private_display("PetFreeRoamX11.PutAboveAnXtermItStandsOnItsTitleBarAndFallsWhenItCloses", 300);
        return;
    }
    PetFolder folder;
    Desk desk(folder);
    ASSERT_TRUE(desk.ready()) << "no decorated xterm under openbox\n" << folder.read("openbox.txt");
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\nPET_FREE_ROAM=true\n");
    const auto pet = folder.start_pet({"--x", "360", "--y", "40", "--no-chat"});
    const auto window = wait_for_window("Velquin", 90);
    ASSERT_TRUE(window) << folder.output();

    const auto standing = wait_for_bottom(*window, *desk.top, 30);
    const auto seen = window_geometry(*window);
    ASSERT_TRUE(standing) << "its feet are at " << (seen ? seen->y + seen->h : -1) << ", the title bar's top at "
                          << *desk.top << "\n"
                          << folder.output();
    EXPECT_NEAR(standing->x, 360, 2) << "it came straight down";
    keep_screenshot(folder, "free_roam_on_title_bar.png");

    ASSERT_TRUE(desk.close_xterm()) << "the xterm did not close";
    const auto fallen = wait_for_bottom(*window, kScreenBottom, 30);
    const auto last = window_geometry(*window);
    EXPECT_TRUE(fallen) << "after the close its feet are at " << (last ? last->y + last->h : -1);
    if (fallen) {
        EXPECT_NEAR(fallen->x, 360, 2);
    }
    keep_screenshot(folder, "free_roam_fallen.png");
    quit(folder, *pet);
    // Where it stood is what the next start finds.
    EXPECT_NE(
        folder.read("pet_position.txt").find(std::to_string(kScreenBottom - (last ? last->h : 0))), std::string::npos)
        << folder.read("pet_position.txt");
}

TEST(PetFreeRoamX11, SwitchedOffItStaysWhereItWasPut)
{
    if (!on_private_display()) {
        run_on_private_display("PetFreeRoamX11.SwitchedOffItStaysWhereItWasPut", 300);
        return;
    }
    PetFolder folder;
    Desk desk(folder);
    ASSERT_TRUE(desk.ready()) << "no decorated xterm under openbox\n" << folder.read("openbox.txt");
    folder.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=\n");
    const auto pet = folder.start_pet({"--x", "360", "--y", "40", "--no-chat"});
    const auto window = wait_for_window("Velquin", 90);
    ASSERT_TRUE(window) << folder.output();
    // Its first frame's size taken, the window stands where it was put.
    const auto placed = wait_for<Geometry>(30, [&]() -> std::optional<Geometry> {
        const auto g = window_geometry(*window);
        return g && g->w > 96 && g->x == 360 && g->y == 40 ? g : std::nullopt;
    });
    ASSERT_TRUE(placed) << folder.output();

    ASSERT_TRUE(desk.close_xterm());
    // Proving an absence: nothing may move during a few seconds in which a fall would have ended.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto after = window_geometry(*window);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, placed->x);
    EXPECT_EQ(after->y, placed->y);
    quit(folder, *pet);
}

} // namespace
} // namespace velquin
