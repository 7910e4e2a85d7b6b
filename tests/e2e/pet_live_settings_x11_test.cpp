// The real launch_pet under openbox, in the Qt window (with picom) and in the plain window (without), taking a saved
// look while it runs: the panel's own
// writers save a new size, opacity and stay-on-top and send "apply_settings", and the window on the X server
// changes without a restart (its geometry, _NET_WM_WINDOW_OPACITY and _NET_WM_STATE read back), its feet kept
// where they stood. Every wait polls with a deadline.

#include "channel/command_file.hpp"
#include "desktop_session.hpp"
#include "panel/config_text.hpp"
#include "panel/settings_actions.hpp"
#include "pet_folder_paths.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace velquin
{
namespace
{

using namespace testing::x11;

double wall_now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool stays_above(const std::string& id)
{
    return sh("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

/// Runs the pet under openbox, with picom (the translucent Qt window, depth 32) or without (the plain shaped
/// window, depth 24), saves a new look and checks the window takes it.
void check_saved_look_applies(bool compositor)
{
    PetFolder folder;
    folder.write("pet_config.ini",
        "[DEFAULT]\nDEEPSEEK_API_KEY=\nPET_SIZE=160\nPET_OPACITY=98\nPET_TOPMOST=true\nAUTO_CHAT_ENABLED=false\n");
    const auto openbox = start_openbox(folder);
    ASSERT_TRUE(openbox) << folder.read("openbox.txt");
    std::unique_ptr<BackgroundProcess> picom;
    if (compositor) {
        picom = start_picom(folder);
        ASSERT_TRUE(picom) << folder.read("picom.txt");
    }

    const auto pet = folder.start_pet({"--x", "400", "--y", "300", "--no-chat"});
    const auto window = wait_for_pet_window(compositor ? 32 : 24, 90);
    ASSERT_TRUE(window) << "no pet window\n" << folder.output();
    ASSERT_TRUE(wait_for<bool>(30,
        [&]() -> std::optional<bool> {
            return status_value(folder, "size") == "160" ? std::optional(true) : std::nullopt;
        }))
        << "no status\n"
        << folder.output();
    const auto before = window_geometry(*window);
    ASSERT_TRUE(before);
    EXPECT_NEAR(window_opacity(*window), 0.98, 0.01);
    EXPECT_TRUE(stays_above(*window));

    // What "保存外观和动作" writes, then the command it sends to a running pet.
    const panel::AppearanceForm form{"240", "60", false, "陪伴", "自然", false, false, true};
    const panel::ConfigValues values = panel::appearance_values(form);
    panel::set_config_values(folder.child("pet_config.ini"), values);
    std::vector<std::string> keys;
    for (const auto& [key, value] : values) {
        keys.push_back(key);
    }
    const double sent = wall_now();
    _write_pet_command(pet_folder_state_paths(folder), pet_commands::apply_settings(keys), sent);

    const auto faint = wait_for<double>(10, [&]() -> std::optional<double> {
        return std::abs(window_opacity(*window) - 0.60) < 0.01 ? std::optional(wall_now() - sent) : std::nullopt;
    });
    ASSERT_TRUE(faint) << "the window kept opacity " << window_opacity(*window) << "\n" << folder.output();
    std::cout << "[e2e] opacity changed " << *faint << " s after the command\n";
    EXPECT_TRUE(wait_for<bool>(10, [&]() -> std::optional<bool> {
        return stays_above(*window) ? std::nullopt : std::optional(true);
    })) << "the window still stays above others";

    // The character is drawn half as tall again in the same window, which keeps its bottom centre.
    const auto grown = wait_for<Geometry>(30, [&]() -> std::optional<Geometry> {
        const auto now = window_geometry(*window);
        return now && now->h > before->h * 1.3 ? now : std::nullopt;
    });
    ASSERT_TRUE(grown) << "the window kept its size\n" << folder.output();
    std::cout << "[e2e] size changed " << wall_now() - sent << " s after the command: " << before->w << "x" << before->h
              << " -> " << grown->w << "x" << grown->h << "\n";
    EXPECT_NEAR(grown->h, before->h * 1.5, 4);
    EXPECT_NEAR(grown->w, before->w * 1.5, 4);
    // The move follows the resize by a frame: wait until the feet are back where they were.
    EXPECT_TRUE(wait_for<bool>(10,
        [&]() -> std::optional<bool> {
            const auto now = window_geometry(*window);
            return now && std::abs((now->y + now->h) - (before->y + before->h)) <= 2
                    && std::abs((now->x + now->w / 2) - (before->x + before->w / 2)) <= 2
                ? std::optional(true)
                : std::nullopt;
        }))
        << "the feet moved: " << window_geometry(*window)->x << "," << window_geometry(*window)->y;
    // The answer names only what waits for a restart: not the size, the opacity or the stay-on-top.
    EXPECT_TRUE(wait_for<bool>(10, [&]() -> std::optional<bool> {
        return status_value(folder, "size") == "240" && !status_value(folder, "settings_answer").empty()
            ? std::optional(true)
            : std::nullopt;
    })) << status_value(folder, "size");
    const std::string answer = status_value(folder, "settings_answer");
    for (const char* live : {"大小", "透明度", "置顶"}) {
        EXPECT_EQ(answer.find(live), std::string::npos) << answer;
    }
    EXPECT_EQ(visible_windows("--name '^Velquin$'").size(), 1u) << "one pet window, not a new one beside it";

    kill(pet->pid(), SIGTERM);
    const auto code = pet->wait_exit(30);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << folder.output();
}

TEST(PetLiveSettingsX11, ASavedSizeOpacityAndStayOnTopChangeTheRunningQtWindow)
{
    if (!on_private_display()) {
        run_on_private_display("PetLiveSettingsX11.ASavedSizeOpacityAndStayOnTopChangeTheRunningQtWindow", 240);
        return;
    }
    check_saved_look_applies(true);
}

TEST(PetLiveSettingsX11, ASavedSizeOpacityAndStayOnTopChangeTheRunningPlainWindow)
{
    if (!on_private_display()) {
        run_on_private_display("PetLiveSettingsX11.ASavedSizeOpacityAndStayOnTopChangeTheRunningPlainWindow", 240);
        return;
    }
    check_saved_look_applies(false);
}

} // namespace
} // namespace velquin
