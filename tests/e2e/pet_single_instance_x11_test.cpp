// One pet per user, with the real launch_pet on a virtual display: a second start finds the first through its lock,
// asks it to come forward (it answers in its bubble) and ends with 0 and a console line, leaving one pet window and
// the first pet's PID file; the panel's stop (the "quit" command, then the PID file gone) then ends the first pet.
// A pet that was killed leaves its lock free: the next start runs.

#include "channel/command_file.hpp"
#include "channel/command_record.hpp"
#include "common/platform.hpp"
#include "desktop_session.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

using namespace testing::x11;

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(PetSingleInstanceX11, SecondStartBringsTheFirstForwardAndTheStopStillEndsTheFirst)
{
    if (!on_private_display()) {
        run_on_private_display("PetSingleInstanceX11.SecondStartBringsTheFirstForwardAndTheStopStillEndsTheFirst");
        return;
    }
    PetFolder folder;
    const auto first = folder.start_pet({"--x", "300", "--y", "200", "--no-chat"});
    ASSERT_TRUE(wait_for_window("Velquin", 90)) << folder.output();
    ASSERT_TRUE(wait_for<bool>(30, [&]() -> std::optional<bool> {
        return status_value(folder, "chat_visible") == "false" ? std::optional(true) : std::nullopt;
    })) << folder.output();
    const std::string first_pid = std::to_string(first->pid());
    ASSERT_EQ(folder.read("pet_process.pid"), first_pid);

    // The second start: a separate output file, as from a terminal.
    BackgroundProcess second(folder.program, {"--no-chat"}, folder.str(), folder.child("second.txt"));
    const auto code = second.wait_exit(60);
    ASSERT_TRUE(code) << "the second start did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_NE(folder.read("second.txt").find("[启动信息] Velquin已经在运行，已请它回到屏幕内"), std::string::npos)
        << folder.read("second.txt");
    EXPECT_TRUE(wait_for<bool>(20, [&]() -> std::optional<bool> {
        return status_value(folder, "chat_visible") == "true" ? std::optional(true) : std::nullopt;
    })) << "the first pet did not come forward";
    EXPECT_EQ(visible_windows("--name '^Velquin$'").size(), 1u);
    EXPECT_EQ(folder.read("pet_process.pid"), first_pid) << "the PID file must still name the first pet";

    // The panel's stop: "quit", then wait for the PID file to go.
    Platform platform;
    platform.program_folder = folder.str();
    const StatePaths paths(platform);
    _write_pet_command(paths, pet_commands::quit(), now_seconds());
    const auto first_code = first->wait_exit(30);
    ASSERT_TRUE(first_code) << "the first pet did not stop";
    EXPECT_EQ(*first_code, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.child("pet_process.pid")));
}

TEST(PetSingleInstanceX11, AKilledPetLeavesTheWayFree)
{
    if (!on_private_display()) {
        run_on_private_display("PetSingleInstanceX11.AKilledPetLeavesTheWayFree");
        return;
    }
    PetFolder folder;
    auto killed = folder.start_pet({"--no-chat"});
    ASSERT_TRUE(wait_for_window("Velquin", 90)) << folder.output();
    kill(killed->pid(), SIGKILL);
    ASSERT_TRUE(killed->wait_exit(20));

    const auto next = folder.start_pet({"--no-chat"});
    ASSERT_TRUE(wait_for<bool>(60,
        [&]() -> std::optional<bool> {
            return folder.read("pet_process.pid") == std::to_string(next->pid()) ? std::optional(true) : std::nullopt;
        }))
        << "the next pet did not start after a killed one\n"
        << folder.output();
    kill(next->pid(), SIGTERM);
    EXPECT_TRUE(next->wait_exit(30));
}

} // namespace
} // namespace velquin
