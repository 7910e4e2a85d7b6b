// The pet's tray icon under a real tray host (trayer) and openbox, in the plain window and, under picom, in the Qt
// window: the icon appears once a tray does, its "鼠标穿透" turns the switch on and off again, "显示/隐藏" hides
// the pet, a left click on the icon calls it back, and "退出" ends it with 0. The tray menu is driven by keyboard
// (its entries have different heights), every wait polls with a deadline.

#include "desktop_session.hpp"
#include "process_runner.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace velquin
{
namespace
{

using namespace testing::x11;
using testing::build_dir;
using testing::TempDir;

/// The tray host along the top edge, once it has taken the tray selection.
std::unique_ptr<BackgroundProcess> start_trayer(const TempDir& folder)
{
    auto trayer = std::make_unique<BackgroundProcess>("/usr/bin/trayer",
        std::vector<std::string>{"--edge",
            "top",
            "--align",
            "right",
            "--widthtype",
            "pixel",
            "--width",
            "120",
            "--height",
            "32",
            "--transparent",
            "false"},
        folder.str(),
        folder.child("trayer.txt"));
    return wait_for_selection("_NET_SYSTEM_TRAY_S0", true, 60) ? std::move(trayer) : nullptr;
}

/// The pet program's icon window inside the tray (absolute geometry, small, in the tray's strip at the top).
std::optional<Geometry> tray_icon()
{
    static const std::regex line(
        R"re("Velquin": \("launch_pet" "Velquin"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
    std::istringstream out(sh("xwininfo -root -tree"));
    for (std::string text; std::getline(out, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line)) {
            const Geometry g{std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])};
            if (g.w <= 64 && g.h <= 64 && g.y < 32) {
                return g;
            }
        }
    }
    return std::nullopt;
}

bool viewable(const std::string& id)
{
    return sh("xwininfo -id " + id).find("IsViewable") != std::string::npos;
}

/// Opens the tray menu and chooses entry `index` by keyboard (separators are skipped). The pause lets the popup
/// take the keyboard; each entry's effect is then waited for with a deadline by the caller.
void choose_tray_entry(const Geometry& icon, int index)
{
    std::string keys;
    for (int i = 0; i <= index; ++i) {
        keys += " key Down";
    }
    sh("xdotool mousemove " + std::to_string(icon.x + icon.w / 2) + " " + std::to_string(icon.y + icon.h / 2)
        + " sleep 0.2 click 3 sleep 0.8" + keys + " key Return");
}

constexpr int kTrayShowHide = 0;
constexpr int kTrayClickThrough = 1;
constexpr int kTrayQuit = 4;

void check_tray(bool compositor)
{
    PetFolder folder;
    std::filesystem::create_directory_symlink(build_dir() + "/icons", folder.child("icons"));
    const auto openbox = start_openbox(folder);
    ASSERT_TRUE(openbox) << folder.read("openbox.txt");
    std::unique_ptr<BackgroundProcess> picom;
    if (compositor) {
        picom = start_picom(folder);
        ASSERT_TRUE(picom) << folder.read("picom.txt");
    }
    // Started before any tray: nothing shows until one comes.
    const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
    const auto window = wait_for_pet_window(compositor ? 32 : 24, 90);
    ASSERT_TRUE(window) << "no pet window\n" << folder.output();
    EXPECT_FALSE(tray_icon());
    const auto trayer = start_trayer(folder);
    ASSERT_TRUE(trayer) << folder.read("trayer.txt");
    const auto icon = wait_for<Geometry>(30, [] { return tray_icon(); });
    ASSERT_TRUE(icon) << "no icon in the tray\n" << folder.output();

    // "鼠标穿透" on (fainter), and off again from the tray.
    const double opacity = window_opacity(*window);
    choose_tray_entry(*icon, kTrayClickThrough);
    EXPECT_TRUE(wait_for<bool>(20,
        [&]() -> std::optional<bool> {
            return window_opacity(*window) < opacity * 0.7 ? std::optional(true) : std::nullopt;
        }))
        << "click-through did not turn on: " << window_opacity(*window);
    choose_tray_entry(*icon, kTrayClickThrough);
    EXPECT_TRUE(wait_for<bool>(20,
        [&]() -> std::optional<bool> {
            return window_opacity(*window) > opacity * 0.9 ? std::optional(true) : std::nullopt;
        }))
        << "click-through did not turn off: " << window_opacity(*window);

    // "显示/隐藏" hides the pet; a left click on the icon brings it back with its greeting.
    choose_tray_entry(*icon, kTrayShowHide);
    EXPECT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return viewable(*window) ? std::nullopt : std::optional(true);
    })) << "the pet window stayed on screen";
    sh("xdotool mousemove " + std::to_string(icon->x + icon->w / 2) + " " + std::to_string(icon->y + icon->h / 2)
        + " sleep 0.2 click 1");
    EXPECT_TRUE(wait_for<bool>(20,
        [&]() -> std::optional<bool> {
            return viewable(*window) && status_value(folder, "chat_visible") == "true" ? std::optional(true)
                                                                                       : std::nullopt;
        }))
        << "a left click on the icon did not bring the pet back\n"
        << folder.output();

    choose_tray_entry(*icon, kTrayQuit);
    const auto code = pet->wait_exit(30);
    ASSERT_TRUE(code) << "退出 in the tray did not end the pet";
    EXPECT_EQ(*code, 0) << folder.output();
}

TEST(PetTrayX11, PlainWindow)
{
    if (!on_private_display()) {
        run_on_private_display("PetTrayX11.PlainWindow", 240);
        return;
    }
    check_tray(false);
}

TEST(PetTrayX11, QtWindowUnderACompositor)
{
    if (!on_private_display()) {
        run_on_private_display("PetTrayX11.QtWindowUnderACompositor", 240);
        return;
    }
    check_tray(true);
}

} // namespace
} // namespace velquin
