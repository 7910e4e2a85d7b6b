// One control panel per user, under openbox: a second panel brings the first (minimised) window forward and ends
// with 0, leaving one panel window; once the first is gone a new panel opens normally. Every wait polls with a
// deadline.

#include "desktop_session.hpp"
#include "process_runner.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using namespace testing::x11;

const std::string kPanelTitle = "^Velquin控制面板$";

bool viewable(const std::string& id)
{
    return sh("xwininfo -id " + id).find("IsViewable") != std::string::npos;
}

std::optional<std::string> wait_for_panel_window(double seconds)
{
    return wait_for<std::string>(seconds, [&]() -> std::optional<std::string> {
        const auto ids = visible_windows("--name '" + kPanelTitle + "'");
        return ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
    });
}

TEST(ControlPanelSingleX11, ASecondPanelBringsTheFirstForwardAndEnds)
{
    if (!on_private_display()) {
        run_on_private_display("ControlPanelSingleX11.ASecondPanelBringsTheFirstForwardAndEnds", 240, "1280x1024x24");
        return;
    }
    PetFolder folder;
    const std::string panel = folder.child("control_panel");
    std::filesystem::copy_file(testing::build_dir() + "/control_panel", panel);
    const auto openbox = start_openbox(folder);
    ASSERT_TRUE(openbox) << folder.read("openbox.txt");

    auto first =
        std::make_unique<BackgroundProcess>(panel, std::vector<std::string>{}, folder.str(), folder.child("a.txt"));
    const auto window = wait_for_panel_window(60);
    ASSERT_TRUE(window) << folder.read("a.txt");
    sh("xdotool windowminimize " + *window);
    ASSERT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return viewable(*window) ? std::nullopt : std::optional(true);
    })) << "the panel could not be minimised";

    const auto second = testing::run_process(panel, {}, folder.str(), {}, 60);
    EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("控制面板已经打开，已把它带到前面"), std::string::npos) << second.out;
    EXPECT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return viewable(*window) && active_window() == *window ? std::optional(true) : std::nullopt;
    })) << "the first panel did not come forward";
    EXPECT_EQ(visible_windows("--name '" + kPanelTitle + "'").size(), 1u);

    // The lock goes with the first panel: the next one opens a window of its own.
    kill(first->pid(), SIGTERM);
    const auto code = first->wait_exit(30);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << folder.read("a.txt");
    auto third =
        std::make_unique<BackgroundProcess>(panel, std::vector<std::string>{}, folder.str(), folder.child("c.txt"));
    const auto next = wait_for_panel_window(60);
    ASSERT_TRUE(next) << folder.read("c.txt");
    EXPECT_EQ(sh("xdotool getwindowpid " + *next), std::to_string(third->pid()) + "\n");
    kill(third->pid(), SIGTERM);
    EXPECT_TRUE(third->wait_exit(30));
}

} // namespace
} // namespace velquin
