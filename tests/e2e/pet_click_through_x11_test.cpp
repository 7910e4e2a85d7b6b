// The real launch_pet in the Qt window under openbox and picom, over an xterm: a click on an empty corner of the
// pet's window goes to the xterm below (the window manager activates it) while a click on the character reaches
// the pet (it answers in its bubble and the xterm stays inactive); with "鼠标穿透" on, the character is drawn
// fainter and a click on it too reaches the xterm. Every wait polls with a deadline.

#include "channel/command_file.hpp"
#include "desktop_session.hpp"
#include "pet_folder_paths.hpp"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using namespace testing::x11;

void click_at(int x, int y)
{
    sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1");
}

bool wait_for_active(const std::string& id, double seconds)
{
    return wait_for<bool>(seconds, [&]() -> std::optional<bool> {
        return active_window() == id ? std::optional(true) : std::nullopt;
    }).has_value();
}

/// Activates `id` and waits until the window manager says it is active.
bool activate(const std::string& id)
{
    sh("xdotool windowactivate " + id + " 2>/dev/null");
    return wait_for_active(id, 20);
}

TEST(PetClickThroughX11, EmptyPixelsPassClicksToTheWindowBelowAndTheSwitchPassesAll)
{
    if (!on_private_display()) {
        run_on_private_display("PetClickThroughX11.EmptyPixelsPassClicksToTheWindowBelowAndTheSwitchPassesAll", 300);
        return;
    }
    PetFolder folder;
    const auto openbox = start_openbox(folder);
    ASSERT_TRUE(openbox) << folder.read("openbox.txt");
    const auto picom = start_picom(folder);
    ASSERT_TRUE(picom) << folder.read("picom.txt");
    const auto below_term = start_xterm(folder, "below", {"-geometry", "100x40+300+200"});
    const auto other_term = start_xterm(folder, "elsewhere", {"-geometry", "20x5+1000+20"});
    const auto below = wait_for_window("below", 30);
    const auto other = wait_for_window("elsewhere", 30);
    ASSERT_TRUE(below && other) << "the xterms did not appear";

    const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
    const auto window = wait_for_pet_window(32, 90);
    ASSERT_TRUE(window) << "no translucent pet window\n" << folder.output();
    const auto placed = window_geometry(*window);
    ASSERT_TRUE(placed);
    ASSERT_TRUE(wait_for<bool>(30,
        [&]() -> std::optional<bool> {
            return status_value(folder, "chat_visible") == "false" ? std::optional(true) : std::nullopt;
        }))
        << "no status file\n"
        << folder.output();
    const std::string shot = folder.child("shot.png");
    // Drawn: the middle of the figure is not the xterm's background; the corner shows the xterm through the window.
    ASSERT_TRUE(wait_for<bool>(30, [&]() -> std::optional<bool> {
        screenshot(shot);
        const std::string xterm_background = pixel_at(shot, placed->x - 20, placed->y + 5);
        return pixel_at(shot, placed->x + placed->w / 2, placed->y + placed->h / 2) != xterm_background
                && pixel_at(shot, placed->x + 5, placed->y + 5) == xterm_background
            ? std::optional(true)
            : std::nullopt;
    })) << "the character was not drawn over the xterm";

    // A click 5 px inside the corner reaches the xterm; the pet does not answer.
    ASSERT_TRUE(activate(*other));
    click_at(placed->x + 5, placed->y + 5);
    EXPECT_TRUE(wait_for_active(*below, 20)) << "the click on the empty corner did not reach the xterm";
    EXPECT_EQ(status_value(folder, "chat_visible"), "false") << "the pet reacted to a click beside it";

    // A click on the character reaches the pet, which answers; the xterm is not activated.
    ASSERT_TRUE(activate(*other));
    click_at(placed->x + placed->w / 2, placed->y + placed->h / 2);
    EXPECT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return status_value(folder, "chat_visible") == "true" ? std::optional(true) : std::nullopt;
    })) << "the pet did not answer a click on the character";
    EXPECT_EQ(active_window(), *other);
    const double opacity = window_opacity(*window);

    // "鼠标穿透": fainter, and a click on the character too goes to the xterm.
    const auto menu = open_pet_menu(placed->x + placed->w / 2, placed->y + placed->h / 2, 30);
    ASSERT_TRUE(menu) << "no menu opened";
    choose_menu_entry(*menu, kMenuClickThrough);
    EXPECT_TRUE(wait_for<bool>(20,
        [&]() -> std::optional<bool> {
            return window_opacity(*window) < opacity * 0.7 ? std::optional(true) : std::nullopt;
        }))
        << "the window was not drawn fainter: " << window_opacity(*window) << " vs " << opacity;
    ASSERT_TRUE(activate(*other));
    click_at(placed->x + placed->w / 2, placed->y + placed->h / 2);
    EXPECT_TRUE(wait_for_active(*below, 20)) << "with click-through on, the click did not reach the xterm";

    // The panel's "取消鼠标穿透" gives the character its clicks back, drawn at full strength again.
    _write_pet_command(pet_folder_state_paths(folder),
        pet_commands::set_click_through(false),
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    EXPECT_TRUE(wait_for<bool>(20,
        [&]() -> std::optional<bool> {
            return window_opacity(*window) > opacity * 0.95 ? std::optional(true) : std::nullopt;
        }))
        << "still faint after the panel turned click-through off: " << window_opacity(*window);
    ASSERT_TRUE(activate(*other));
    click_at(placed->x + placed->w / 2, placed->y + placed->h / 2);
    EXPECT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return status_value(folder, "chat_visible") == "true" ? std::optional(true) : std::nullopt;
    })) << "the pet did not answer a click once click-through was off";

    kill(pet->pid(), SIGTERM);
    const auto code = pet->wait_exit(30);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << folder.output();
}

// At login the pet may start before the compositor: it starts in the plain window and takes the Qt window a few
// seconds after picom comes up.
TEST(PetClickThroughX11, APetStartedBeforeTheCompositorMovesIntoTheQtWindow)
{
    if (!on_private_display()) {
        run_on_private_display("PetClickThroughX11.APetStartedBeforeTheCompositorMovesIntoTheQtWindow", 240);
        return;
    }
    PetFolder folder;
    const auto openbox = start_openbox(folder);
    ASSERT_TRUE(openbox) << folder.read("openbox.txt");
    const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
    ASSERT_TRUE(wait_for_pet_window(24, 90)) << "no plain window without a compositor\n" << folder.output();

    const auto picom = start_picom(folder);
    ASSERT_TRUE(picom) << folder.read("picom.txt");
    EXPECT_TRUE(wait_for_pet_window(32, 15)) << "the pet stayed in the plain window\n" << folder.output();
    EXPECT_TRUE(wait_for<bool>(10, [&]() -> std::optional<bool> {
        return status_value(folder, "window_engine") == "\"qt\"" ? std::optional(true) : std::nullopt;
    })) << status_value(folder, "window_engine");

    kill(pet->pid(), SIGTERM);
    const auto code = pet->wait_exit(30);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << folder.output();
}

} // namespace
} // namespace velquin
