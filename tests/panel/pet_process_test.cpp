/*
 * Checks how the pet is started, watched and stopped through PetProcessControl. Except for one
 * test that runs the real shell, no process is started: RecordingHooks or empty hooks take the
 * system's place and PanelFixture gives each case its own folder. Panel and pet meet only in files
 * there, so the tests play the pet's part by writing or removing the PID file, the status file,
 * the lock and the command file. The fixture, recorder and clock are created before the control
 * that uses them.
 */
#include "channel/command_file.hpp"
#include "channel/instance_lock.hpp"
#include "panel/pet_process.hpp"
#include "panel_fixture.hpp"
#include "support/fake_clock.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

using testing::PanelFixture;

/// Records what would be started or run, and counts the waits instead of sleeping.
struct RecordingHooks {
    std::vector<ProcessLaunch> started;
    std::vector<ProcessLaunch> ran;
    int script_exit = 0;
    int sleeps = 0;
    std::function<void(int)> on_sleep;

    // The hooks capture this, so the recorder must stay in place and outlive any control built
    // from them. Fields changed later, such as script_exit or on_sleep, still take effect because
    // they are read when a hook runs.
    ProcessHooks hooks()
    {
        ProcessHooks h;
        h.start_detached = [this](const ProcessLaunch& launch) { started.push_back(launch); };
        h.run_and_wait = [this](const ProcessLaunch& launch, double timeout) {
            // Checked inside the hook, so each recorded script run is held to the 20 second limit
            // without its test asking for it.
            EXPECT_EQ(timeout, 20.0);
            ran.push_back(launch);
            ProcessOutput out;
            out.exit_code = script_exit;
            return out;
        };
        h.sleep = [this](double seconds) {
            EXPECT_EQ(seconds, 0.1);
            // Counted before the callback runs, so on_sleep sees 1 during the first wait. The hook
            // does not move the fake clock.
            ++sleeps;
            if (on_sleep) {
                on_sleep(sleeps);
            }
        };
        return h;
    }
};

TEST(StartPet, WhatIsStartedOnEachPlatform)
{
    {
        PanelFixture linux_dev;
        RecordingHooks rec;
        testing::FakeClock clock;
        const PetProcessControl control(linux_dev.paths, clock, rec.hooks());
        // start_launch only describes the launch; start_pet below carries it out, wrapped in a
        // shell.
        EXPECT_EQ(control.start_launch(),
            (ProcessLaunch{linux_dev.program.child("launch_pet"), {"--renderer", "tavi"}, linux_dev.program.str()}));
        control.start_pet();
        ASSERT_EQ(rec.started.size(), 1u);
        // Started through the shell that keeps its output in the start-up logs.
        const ProcessLaunch& started = rec.started[0];
        EXPECT_EQ(started.program, "/bin/sh");
        // A fatal check, because end() - 3 below would point before the vector if there were fewer
        // arguments. Only the last three are compared: what precedes them belongs to the shell
        // wrapper.
        ASSERT_GE(started.arguments.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(started.arguments.end() - 3, started.arguments.end()),
            (std::vector<std::string>{linux_dev.program.child("launch_pet"), "--renderer", "tavi"}));
        EXPECT_EQ(started.working_folder, linux_dev.program.str());
    }
    {
        // One installed program: the pet itself (the fixture's executable). With a pet program beside the panel,
        // that one: the panel's own executable would open another panel.
        PanelFixture packaged(OsKind::Other, true);
        testing::FakeClock clock;
        const PetProcessControl control(packaged.paths, clock, {});
        EXPECT_EQ(control.start_launch(),
            (ProcessLaunch{packaged.paths.platform().executable_path, {"--renderer", "tavi"}, packaged.program.str()}));
        // The control already exists when this file appears, so the program must be looked up at
        // each start_launch call. An empty file is enough.
        packaged.program.write("launch_pet", "");
        EXPECT_EQ(control.start_launch().program, packaged.program.child("launch_pet"));
    }
    {
        PanelFixture windows(OsKind::Windows);
        testing::FakeClock clock;
        const PetProcessControl control(windows.paths, clock, {});
        // With no start script in the folder the launch falls back to cmd.exe; once the .vbs file
        // exists, wscript.exe runs it without renderer arguments.
        EXPECT_EQ(control.start_launch().program, "cmd.exe");
        windows.program.write("启动Velquin.vbs", "");
        EXPECT_EQ(control.start_launch(),
            (ProcessLaunch{"wscript.exe", {windows.program.child("启动Velquin.vbs")}, windows.program.str()}));
    }
    {
        PanelFixture mac(OsKind::MacOS);
        testing::FakeClock clock;
        // The script is named although the folder is empty: on this platform the launch is built
        // even when the file is absent.
        EXPECT_EQ(PetProcessControl(mac.paths, clock, {}).start_launch(),
            (ProcessLaunch{"/bin/bash", {mac.program.child("点我启动Velquin.command")}, mac.program.str()}));
    }
}

// A renderer the user prefers is the pet's to choose: the start button passes `--renderer tavi` only while
// PREFERRED_RENDERER is unset (or empty), in both kinds of build.
TEST(StartPet, PreferredRendererLeavesTheChoiceToThePet)
{
    for (const bool packaged : {false, true}) {
        SCOPED_TRACE(packaged ? "packaged" : "development");
        PanelFixture panel(OsKind::Other, packaged);
        testing::FakeClock clock;
        const PetProcessControl control(panel.paths, clock, {});
        const std::vector<std::string> tavi{"--renderer", "tavi"};
        // The last row is malformed: a key without a value and an unclosed section header. It must
        // count as unset and still give a launch.
        const struct {
            const char* config;
            std::vector<std::string> arguments;
        } rows[] = {{"", tavi},
            {"PREFERRED_RENDERER=\n", tavi},
            {"PREFERRED_RENDERER=puppet\n", {}},
            {"PREFERRED_RENDERER\n[DEFAULT\n", tavi}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.config);
            // Rewritten under the same control, so start_launch has to read the setting afresh
            // each time instead of keeping the first answer.
            panel.write_config(row.config);
            EXPECT_EQ(control.start_launch().arguments, row.arguments);
        }
    }
}

// The real shell and a stand-in pet: a pet that ends at once is reported with its code and its last words; one
// that writes its status is reported running.
TEST(StartPet, TheWatchTellsAnEndedPetFromARunningOne)
{
    PanelFixture linux_dev;
    testing::FakeClock clock(1'800'000'000.0);
    ProcessHooks hooks = system_process_hooks();
    const PetProcessControl control(linux_dev.paths, clock, hooks);

    // One line goes to standard output and two to standard error. Only the latter two are expected
    // back as the last words, so the streams must be kept apart.
    linux_dev.program.write("launch_pet",
        "#!/bin/sh\necho '[启动信息] 正在启动'\necho 'line one' >&2\necho 'pet_config.ini: bad line 3' >&2\nexit 1\n");
    // The script is executed directly by its path, which fails without the execute permission.
    std::filesystem::permissions(linux_dev.program.child("launch_pet"), std::filesystem::perms::owner_all);
    linux_dev.program.write("start_desktop_pet.log", "[Velquin已结束] 退出码 0\n"); // an earlier run's end
    control.start_pet();
    const auto ended = control.watch_start(clock.now(), 100);
    ASSERT_EQ(ended.kind, PetProcessControl::StartOutcome::Kind::Ended);
    // The log left by the earlier run says 0, so a 1 here shows that the code comes from this run.
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(ended.last_lines, "line one\npet_config.ini: bad line 3");
    EXPECT_EQ(start_outcome_text(ended, 10),
        "Velquin没有启动起来，已经退出（退出码 1）。它最后输出：\nline one\npet_config.ini: bad line 3\n"
        "点“打开日志”可以看完整的启动日志。");
    EXPECT_EQ(linux_dev.program.read("start_desktop_pet.err"), "line one\npet_config.ini: bad line 3\n");

    // The relative file name works only because the pet starts in the program folder. The status
    // is stamped half a second after the fake clock's 1800000000, so it cannot pass for one from
    // before this start. The short sleep keeps the process alive for a moment after writing.
    linux_dev.program.write(
        "launch_pet", "#!/bin/sh\nprintf '{\"updated_at\": 1800000000.5, \"pid\": 77}' > pet_status.json\nsleep 0.2\n");
    control.start_pet();
    const auto running = control.watch_start(clock.now(), 100);
    EXPECT_EQ(running.kind, PetProcessControl::StartOutcome::Kind::Running);
    // The PID shown is the 77 from the status file, not the number of the shell process.
    EXPECT_EQ(start_outcome_text(running, 10), "Velquin已启动（PID 77）。");

    // A default outcome is neither ended nor running, and its text reports the seconds waited.
    EXPECT_EQ(start_outcome_text({}, 10).rfind("已发送启动命令，但 10 秒内还没有看到Velquin在运行。", 0), 0u);
}

TEST(StartPet, ARunningPetIsToldByItsLockNotByThePidFile)
{
    PanelFixture panel(OsKind::Other, true);
    testing::FakeClock clock;
    const PetProcessControl control(panel.paths, clock, {});
    // A PID file left by a killed pet says nothing: only a held lock means a pet runs.
    PanelFixture::write_file(panel.paths.pid_file(), "4242");
    EXPECT_FALSE(control.pet_running());
    // The test takes the pet's lock itself and holds it through the last check. The PID file stays
    // the same, so the lock alone turns the answer from false to true.
    const auto lock = InstanceLock::acquire(panel.paths.state()._state_path({kPetLockName}));
    ASSERT_TRUE(lock);
    EXPECT_TRUE(control.pet_running());
}

TEST(StopPet, ByCommandWaitsForThePidFile)
{
    for (const bool packaged : {false, true}) {
        SCOPED_TRACE(packaged ? "packaged" : "development run on Linux");
        PanelFixture panel(OsKind::Other, packaged);
        RecordingHooks rec;
        testing::FakeClock clock;
        const PetProcessControl control(panel.paths, clock, rec.hooks());
        const std::string pid_file = panel.paths.pid_file();
        PanelFixture::write_file(pid_file, "4242");
        // The pet takes the command on its next tick and removes its PID file as it ends.
        rec.on_sleep = [&](int count) {
            if (count == 3) {
                // The quit must still be readable during the wait; withdrawing it before the PID
                // file goes would leave the pet nothing to obey.
                EXPECT_TRUE(_read_pet_command(panel.paths.pet_command_file(), clock.now()));
                std::filesystem::remove(pid_file);
            }
        };
        EXPECT_TRUE(control._run_stop_command());
        // The file disappears during the third wait, and the check after it ends the loop, so
        // there is no fourth.
        EXPECT_EQ(rec.sleeps, 3);
        EXPECT_TRUE(rec.ran.empty());
    }
}

TEST(StopPet, NoPetStopsAtOnceAndLeavesNoQuitBehind)
{
    PanelFixture panel;
    RecordingHooks rec;
    testing::FakeClock clock;
    // Without a PID file there is nothing to wait for, and stopping counts as a success.
    EXPECT_TRUE(PetProcessControl(panel.paths, clock, rec.hooks())._run_stop_command());
    EXPECT_EQ(rec.sleeps, 0);
    EXPECT_FALSE(std::filesystem::exists(panel.paths.pet_command_file()))
        << "a pet started next would end on this quit";
}

TEST(StopPet, LeftoverPidFileFailsAfterThirtyChecks)
{
    PanelFixture panel;
    RecordingHooks rec;
    testing::FakeClock clock;
    PanelFixture::write_file(panel.paths.pid_file(), "999999");
    EXPECT_FALSE(PetProcessControl(panel.paths, clock, rec.hooks())._run_stop_command());
    // Thirty waits of 0.1 seconds make about three seconds before giving up. The quit is then
    // taken back, so it cannot reach a pet started later.
    EXPECT_EQ(rec.sleeps, 30);
    EXPECT_FALSE(std::filesystem::exists(panel.paths.pet_command_file()));
}

TEST(StopPet, NewerCommandIsNotWithdrawn)
{
    PanelFixture panel;
    testing::FakeClock clock;
    // Withdrawal needs both the action and the creation time to match. Time 99 against 100 fails,
    // and so does a chat written at 100; the quit written at 100 is removed, and a second attempt
    // finds no file.
    _write_pet_command(panel.paths.state(), "quit", 100.0);
    EXPECT_FALSE(withdraw_unconsumed_command(panel.paths.pet_command_file(), "quit", 99.0));
    _write_pet_command(panel.paths.state(), "chat", 100.0, "hi");
    EXPECT_FALSE(withdraw_unconsumed_command(panel.paths.pet_command_file(), "quit", 100.0));
    EXPECT_TRUE(std::filesystem::exists(panel.paths.pet_command_file()));
    _write_pet_command(panel.paths.state(), "quit", 100.0);
    EXPECT_TRUE(withdraw_unconsumed_command(panel.paths.pet_command_file(), "quit", 100.0));
    EXPECT_FALSE(withdraw_unconsumed_command(panel.paths.pet_command_file(), "quit", 100.0));
}

TEST(StopPet, ScriptsOnWindowsAndMac)
{
    {
        PanelFixture windows(OsKind::Windows);
        RecordingHooks rec;
        testing::FakeClock clock;
        const PetProcessControl control(windows.paths, clock, rec.hooks());
        EXPECT_TRUE(control._run_stop_command());
        // The .vbs script is the choice when neither script exists; a stop_desktop_pet.bat in the
        // folder takes its place below.
        EXPECT_EQ(rec.ran.back(),
            (ProcessLaunch{"wscript.exe", {windows.program.child("停止Velquin.vbs")}, windows.program.str()}));
        windows.program.write("stop_desktop_pet.bat", "");
        rec.script_exit = 1;
        // A nonzero exit code from the script becomes a failed stop.
        EXPECT_FALSE(control._run_stop_command());
        EXPECT_EQ(rec.ran.back(),
            (ProcessLaunch{"cmd.exe", {"/c", windows.program.child("stop_desktop_pet.bat")}, windows.program.str()}));
        // The script route leaves no quit in the command file, even after a failure.
        EXPECT_FALSE(std::filesystem::exists(windows.paths.pet_command_file()));
    }
    {
        PanelFixture mac(OsKind::MacOS);
        RecordingHooks rec;
        testing::FakeClock clock;
        EXPECT_TRUE(PetProcessControl(mac.paths, clock, rec.hooks())._run_stop_command());
        EXPECT_EQ(rec.ran.back(),
            (ProcessLaunch{"/bin/bash", {mac.program.child("停止Velquin.command")}, mac.program.str()}));
    }
}

} // namespace
} // namespace velquin::panel
