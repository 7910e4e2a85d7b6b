// The real launch_pet with the default character on a virtual X display (no compositor): the fallback window's
// shape lets the desktop show around the character, a drag moves it and saves the position, and "退出" from
// the right-click menu ends the program cleanly. Every wait polls with a deadline, so a loaded machine only
// makes the test slower.

#include "x11_session.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using namespace testing::x11;

TEST(PetWindowOnX11, ShowsDragsAndQuitsFromTheMenu)
{
    if (!on_private_display()) {
        run_on_private_display("PetWindowOnX11.ShowsDragsAndQuitsFromTheMenu");
        return;
    }

    PetFolder folder;
    const std::string shot = folder.child("shot.png");
    const Backdrop backdrop(folder);
    ASSERT_FALSE(backdrop.colour().empty()) << "the backdrop did not appear";
    const std::string& kDesktop = backdrop.colour();

    const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
    const auto pet_window = wait_for_window("Velquin", 90);
    ASSERT_TRUE(pet_window) << folder.output();
    const auto placed = window_geometry(*pet_window);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->x, 400);
    EXPECT_EQ(placed->y, 300);

    // The PID file names the running pet.
    EXPECT_EQ(testing::TempDir::read_path(folder.child("pet_process.pid")), std::to_string(pet->pid()));

    // Character pixels inside the window, the desktop through the rest of it, no key colour anywhere.
    screenshot(shot);
    const auto colours = colours_in(shot, *placed);
    const int area = placed->w * placed->h;
    const int desktop = colours.count(kDesktop) ? colours.at(kDesktop) : 0;
    EXPECT_GT(desktop, area / 5) << "the desktop shows around the character";
    EXPECT_GT(area - desktop, area / 20) << "the character is drawn";
    EXPECT_EQ(colours.count("#010203"), 0u) << "the colour key never shows";
    EXPECT_EQ(pixel_at(shot, placed->x, placed->y), kDesktop) << "the window's corner is see-through";

    // A point on the character to grab it by.
    const auto grab = point_on_character(shot, *placed, kDesktop);
    ASSERT_TRUE(grab) << "no character pixel on the middle column";
    const auto [grab_x, grab_y] = *grab;

    // Drag by (+150, +60) in small steps, then release: the release saves the position.
    sh("xdotool mousemove " + std::to_string(grab_x) + " " + std::to_string(grab_y) + " sleep 0.2 mousedown 1");
    for (int step = 1; step <= 10; ++step) {
        sh("xdotool mousemove " + std::to_string(grab_x + 15 * step) + " " + std::to_string(grab_y + 6 * step)
            + " sleep 0.05");
    }
    sh("xdotool sleep 0.2 mouseup 1");
    const auto dragged = wait_for<Geometry>(30, [&]() -> std::optional<Geometry> {
        const auto g = window_geometry(*pet_window);
        // The pet may drift a little on its own after the drag.
        return g && std::abs(g->x - 550) <= 30 && std::abs(g->y - 360) <= 30 ? g : std::nullopt;
    });
    ASSERT_TRUE(dragged) << "window at " << window_geometry(*pet_window).value_or(Geometry{}).x;
    const auto saved = wait_for<std::string>(30, [&]() -> std::optional<std::string> {
        const std::string path = folder.child("pet_position.txt");
        return fs::exists(path) ? std::optional(testing::TempDir::read_path(path)) : std::nullopt;
    });
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, "550,360");

    // Right-click the character; the menu pops up (a new window of the program); its last entry is "退出".
    const auto menu = open_pet_menu(grab_x + 150, grab_y + 60, 30);
    ASSERT_TRUE(menu) << "no menu opened";
    screenshot(folder.child("menu.png"));
    choose_menu_entry(*menu, kMenuQuit);

    const auto code = pet->wait_exit(60);
    ASSERT_TRUE(code) << "the pet did not end after 退出";
    const std::string out = folder.output();
    EXPECT_EQ(*code, 0) << out;
    EXPECT_NE(out.find("[退出信息]"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(folder.child("pet_process.pid"))) << "the PID file is removed at exit";
    EXPECT_EQ(testing::TempDir::read_path(folder.child("pet_position.txt")), "550,360")
        << "quitting the fallback window keeps the dragged position";
}

} // namespace
} // namespace velquin
