/*
 * Checks how the control panel is found and how programs are started. control_panel_launch() and
 * control_panel_handoff() only work out a command, so temporary folders and a hand-filled Platform
 * can stand for any system. run_in_place() and start_detached() really start programs: the first
 * replaces the calling process, so it is tried in a forked child, and the second leaves the
 * program running on its own, so its effect is awaited through a file.
 */
#include "pet/control_panel_launcher.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velquin
{
namespace
{

TEST(ControlPanelLaunch, ChoosesLauncherByBuildAndPlatform)
{
    testing::TempDir folder;
    Platform platform;
    platform.program_folder = folder.str();
    platform.executable_path = folder.child("launch_pet");
    const std::string dir = folder.str();

    // A packaged build starts its own executable with a flag, so no separate panel file is needed
    // in the folder yet.
    platform.packaged = true;
    EXPECT_EQ(control_panel_launch(platform), (ProcessLaunch{folder.child("launch_pet"), {"--control-panel"}, dir}));
    platform.packaged = false;

    platform.os = OsKind::Other;
    // The message is part of the check, hence try and catch instead of EXPECT_THROW; ADD_FAILURE
    // marks the case where nothing was thrown.
    try {
        control_panel_launch(platform);
        ADD_FAILURE() << "started a missing program";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "control_panel not found: " + folder.child("control_panel"));
    }
    // An empty file will do, since the launcher is chosen by its existence and not run here.
    folder.write("control_panel", "");
    EXPECT_EQ(control_panel_launch(platform), (ProcessLaunch{folder.child("control_panel"), {}, dir}));

    platform.os = OsKind::MacOS;
    folder.write("Velquin控制面板.command", "");
    EXPECT_EQ(
        control_panel_launch(platform), (ProcessLaunch{"/bin/bash", {folder.child("Velquin控制面板.command")}, dir}));

    platform.os = OsKind::Windows;
    folder.write("control_panel.bat", "");
    EXPECT_EQ(
        control_panel_launch(platform), (ProcessLaunch{"cmd.exe", {"/c", folder.child("control_panel.bat")}, dir}));
    // The batch file is still there, so this shows that the .vbs script is preferred when both
    // exist.
    folder.write("Velquin控制面板.vbs", "");
    EXPECT_EQ(
        control_panel_launch(platform), (ProcessLaunch{"wscript.exe", {folder.child("Velquin控制面板.vbs")}, dir}));
}

// `--control-panel` becomes the panel program beside the running executable, in either build.
TEST(ControlPanelLaunch, HandsTheRunToThePanelBesideTheExecutable)
{
    testing::TempDir folder;
    // The executable sits one level below the program folder, so the two places searched can be
    // told apart.
    const std::string bin = folder.mkdir("bin");
    Platform platform;
    platform.os = OsKind::Other;
    platform.packaged = true;
    platform.program_folder = folder.str();
    platform.executable_path = bin + "/launch_pet";
    try {
        control_panel_handoff(platform);
        ADD_FAILURE() << "handed the run to a missing program";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "control_panel not found: " + bin + "/control_panel");
    }
    folder.write("control_panel", ""); // in the program folder, not beside the executable: not this one
    EXPECT_THROW(control_panel_handoff(platform), std::runtime_error);
    folder.write("bin/control_panel", "");
    EXPECT_EQ(control_panel_handoff(platform).program, bin + "/control_panel");
    EXPECT_TRUE(control_panel_handoff(platform).arguments.empty());
}

// The process becomes the program, so its exit code is the program's; one that cannot start is reported.
TEST(RunInPlace, BecomesTheProgramOrReportsWhyNot)
{
    testing::TempDir folder;
    EXPECT_THROW(run_in_place({folder.child("no_such_program"), {}, ""}), std::runtime_error);
    // A successful call never returns to its caller, so it needs a process of its own to be
    // replaced.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not get back into the test runner. If the call throws or returns, _exit(99)
    // ends it at once without the parent's exit handlers, and 99 cannot be mistaken for the
    // expected 7.
    if (child == 0) {
        try {
            run_in_place({"/bin/sh", {"-c", "exit 7"}, ""});
        } catch (...) {
        }
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(StartDetached, RunsInWorkingFolderAndReportsFailures)
{
    testing::TempDir folder;
    // The shell's redirection creates the file empty before pwd writes its line: wait for the whole line.
    start_detached({"/bin/sh", {"-c", "pwd > where.tmp && mv where.tmp where.txt"}, folder.str()});
    // Nothing is returned to wait on, so the test polls for the file and stops after 30 real
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(folder.child("where.txt")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(folder.child("where.txt"))) << "the program did not run";
    // The path is resolved because pwd may print it without symbolic links; the newline is pwd's
    // own.
    EXPECT_EQ(folder.read("where.txt"), std::filesystem::canonical(folder.path()).string() + "\n");
    EXPECT_THROW(start_detached({folder.child("no_such_program"), {}, folder.str()}), std::runtime_error);
}

} // namespace
} // namespace velquin
