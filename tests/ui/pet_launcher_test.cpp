// Start-up steps 16-20: window choice with the Qt-to-fallback retry, the start-up switches, the PID file and
// the failure line, with the window factory replaced by recording fakes.

#include "channel/pid_file.hpp"
#include "chat/ai_client.hpp"
#include "chat/conversation_memory.hpp"
#include "pet/pet_controller.hpp"
#include "render/figure_fixture.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_shell.hpp"
#include "support/scripted_random.hpp"
#include "support/temp_dir.hpp"
#include "ui/pet_launcher.hpp"
#include "ui/qt_app.hpp"

#include <QCoreApplication>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;
using ui::WindowKind;

// A table over choose_window, which gets all its facts in WindowInputs, so no real display or
// compositor is involved. The order of precedence shows in pairs of rows: the force switches beat
// PET_WINDOW, PET_WINDOW beats detection, and in a Wayland session Auto takes the Qt window even
// when no X compositor is seen.
TEST(WindowChoice, ByPlatformSettingCompositorAndForcing)
{
    using Setting = PetWindowSetting;
    // These rows reach the Linux rules through OsKind::Other.
    constexpr OsKind on_linux = OsKind::Other;
    constexpr WindowKind qt = WindowKind::Qt;
    constexpr WindowKind plain = WindowKind::Fallback;
    const struct {
        const char* name;
        ui::WindowInputs in;
        WindowKind kind;
        bool visible;
        bool follow;
        bool warn;
        bool unmanaged;
        const char* reason;
    } rows[] = {
        // clang-format off
        // name, {os, setting, compositor, wayland, force visible, force fallback}, kind, visible, follow, warn,
        // unmanaged, reason
        {"linux auto, no compositor (followed: one may start later)", {on_linux, Setting::Auto, false, false, false, false}, plain, false, true, false, false, "未检测到窗口合成器"},
        {"linux auto, compositor", {on_linux, Setting::Auto, true, false, false, false}, qt, false, true, false, false, "检测到窗口合成器"},
        {"linux auto, wayland", {on_linux, Setting::Auto, false, true, false, false}, qt, false, false, false, true, "Wayland 会话，经 XWayland 显示"},
        {"linux auto, wayland with an X compositor", {on_linux, Setting::Auto, true, true, false, false}, qt, false, false, false, true, "Wayland 会话，经 XWayland 显示"},
        {"linux fallback despite compositor", {on_linux, Setting::Fallback, true, false, false, false}, plain, false, false, false, false, "PET_WINDOW=fallback"},
        {"linux qt without compositor warns", {on_linux, Setting::Qt, false, false, false, false}, qt, false, false, true, false, "PET_WINDOW=qt，未检测到窗口合成器"},
        {"linux qt in a wayland session", {on_linux, Setting::Qt, false, true, false, false}, qt, false, false, false, true, "PET_WINDOW=qt，Wayland 会话，经 XWayland 显示"},
        {"linux qt with compositor", {on_linux, Setting::Qt, true, false, false, false}, qt, false, false, false, false, "PET_WINDOW=qt，检测到窗口合成器"},
        {"linux forced fallback beats qt", {on_linux, Setting::Qt, true, false, false, true}, plain, false, false, false, false, "已强制使用备用窗口"},
        {"linux forced visible beats compositor", {on_linux, Setting::Auto, true, false, true, false}, plain, true, false, false, false, "已强制显示窗口背景"},
        {"windows", {OsKind::Windows, Setting::Fallback, false, false, false, false}, qt, false, false, false, false, ""},
        {"windows force visible", {OsKind::Windows, Setting::Auto, false, false, true, false}, plain, true, false, false, false, ""},
        {"windows forced fallback", {OsKind::Windows, Setting::Auto, false, false, false, true}, plain, false, false, false, false, ""},
        {"mac, even PET_WINDOW=fallback", {OsKind::MacOS, Setting::Fallback, false, false, false, false}, qt, false, false, false, false, ""},
        {"mac in a wayland-looking environment", {OsKind::MacOS, Setting::Auto, false, true, false, false}, qt, false, false, false, false, ""},
        {"mac forced fallback is visible", {OsKind::MacOS, Setting::Auto, false, false, false, true}, plain, true, false, false, false, ""},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ui::WindowChoice choice = ui::choose_window(row.in);
        EXPECT_EQ(choice.kind, row.kind);
        EXPECT_EQ(choice.force_visible, row.visible);
        // Following is expected just for Auto outside a Wayland session, with or without a
        // compositor at start. An explicit PET_WINDOW or a force switch fixes the kind for good.
        EXPECT_EQ(choice.follow_compositor, row.follow);
        // The warning belongs to a single combination: PET_WINDOW=qt with neither a compositor nor
        // a Wayland session.
        EXPECT_EQ(choice.without_compositor, row.warn);
        EXPECT_EQ(choice.unmanaged, row.unmanaged);
        EXPECT_EQ(choice.reason, row.reason);
    }
    // After a Qt failure the plain window gets a visible background on macOS but keeps its
    // transparency on Windows, the same split as in the forced-fallback rows above.
    EXPECT_TRUE(ui::fallback_after_qt_failure(OsKind::MacOS).force_visible);
    EXPECT_FALSE(ui::fallback_after_qt_failure(OsKind::Windows).force_visible);
}

// Either variable is enough to signal Wayland, but an empty WAYLAND_DISPLAY counts as unset and
// XDG_SESSION_TYPE has to say "wayland".
TEST(WindowChoice, WaylandSessionFromTheEnvironment)
{
    const struct {
        std::map<std::string, std::string> env;
        bool wayland;
    } rows[] = {
        {{}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"WAYLAND_DISPLAY", ""}}, false},
        {{{"XDG_SESSION_TYPE", "wayland"}}, true},
        {{{"XDG_SESSION_TYPE", "x11"}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.env));
        Platform platform;
        // The lookup is replaced by the row's map, so the session the tests run in does not affect
        // the result.
        platform.getenv = Platform::env_from(row.env);
        EXPECT_EQ(ui::wayland_session(platform), row.wayland);
    }
}

/// A built pet over a real controller and a recording shell; `run` looks at the PID file as the loop would.
class FakePetWindow final : public ui::PetWindow
{
public:
    FakePetWindow(render::PetRenderer& renderer, const Platform& platform, std::function<int()> loop)
        : loop_(std::move(loop))
        , controller_(renderer, ControllerOptions{}, StatePaths(platform), clock_, random_)
        , shell_("fallback")
    {
        // A chat worker runs on its own thread; the switches it would see are recorded as it starts.
        controller_.set_worker_launcher([this](std::function<void()> job) {
            // The client may be null, which is recorded as AI off.
            const auto& ai = controller_.ai_client();
            worker_saw_ai = ai && ai->enabled();
            worker_saw_idle_talk = controller_.schedule().activity().idle_talk;
            // Joining at once makes the job synchronous: it still runs on another thread, but it
            // has finished by the time the launcher returns, so the test needs no waiting or
            // locking to look at the results.
            std::thread(std::move(job)).join();
        });
    }
    PetController& controller() override { return controller_; }
    PetShell& shell() override { return shell_; }
    void start() override { controller_.start(shell_); }
    int run() override { return loop_(); }
    // The timeout is ignored and the answer comes at once, so rows with a window that never shows
    // cost no time.
    bool wait_until_shown(int) override { return shows; }

    /// Whether the window system puts this window on screen.
    bool shows = true;
    // Empty means that no worker has started, which a test can tell apart from a recorded false.
    std::optional<bool> worker_saw_ai;
    std::optional<bool> worker_saw_idle_talk;

private:
    std::function<int()> loop_;
    // Members are built in the order declared here, so the clock and the random source have to
    // stay above controller_, whose constructor is given both.
    testing::FakeClock clock_;
    testing::ScriptedRandom random_;
    PetController controller_;
    testing::FakeShell shell_;
};

// One attempt to build a window, in the order the factory was called. Attempts that then throw are
// included, so a Qt failure followed by the plain window gives two entries.
struct Build {
    WindowKind kind;
    bool force_visible;
    bool follow_compositor;
};

// Each test adjusts launch, env, invisible or loop_body, calls run(), then checks builds, out and
// err. These members persist between runs within a test, so a test with several runs clears builds
// and resets its settings itself.
class RunPet : public ::testing::Test
{
protected:
    RunPet()
    {
        // Artwork for the "tavi" mode set below; without it the renderer could not be made and no
        // window would be built.
        testing::save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", testing::Figure{});
        launch.renderer.mode = "tavi";
        launch.renderer.size = 120;
    }

    Platform platform_for(OsKind os) const
    {
        Platform platform;
        platform.os = os;
        // Home and program folder are the same temporary folder, so configuration, command and PID
        // files written by a test are found there and vanish with it.
        platform.home = program.str();
        platform.program_folder = program.str();
        platform.getenv = Platform::env_from({});
        return platform;
    }

    /// Runs steps 16-20 with a factory that fails for the kinds in `failing` and records every build.
    int run(OsKind os, std::vector<WindowKind> failing = {}, bool compositor = false)
    {
        Platform platform = platform_for(os);
        // Replaces the empty environment from platform_for; env therefore has to be filled before
        // run() is called.
        platform.getenv = Platform::env_from(env);
        const ui::PetWindowFactory factory = [&, platform, failing](const ui::WindowChoice& choice,
                                                 render::PetRenderer& renderer,
                                                 const PetLaunch&) -> std::unique_ptr<ui::PetWindow> {
            // Recorded before the possible throw, so that a failed attempt is counted as well.
            builds.push_back({choice.kind, choice.force_visible, choice.follow_compositor});
            if (std::find(failing.begin(), failing.end(), choice.kind) != failing.end()) {
                throw std::runtime_error("window system said no");
            }
            auto pet = std::make_unique<FakePetWindow>(renderer, platform, [this] {
                // Read while the loop is running, since the file is expected to be gone once
                // run_pet returns. An empty string stands for no file.
                pid_during_loop = fs::is_regular_file(pid_file()) ? testing::TempDir::read_path(pid_file()) : "";
                if (loop_body) {
                    // An exception from loop_body passes through the window's run() into run_pet,
                    // which is how a broken loop is simulated.
                    loop_body();
                }
                return 0;
            });
            pet->shows = std::find(invisible.begin(), invisible.end(), choice.kind) == invisible.end();
            built = pet.get();
            return pet;
        };
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // run_pet has to turn failures into an exit code itself: an exception escaping here would
        // skip the two lines that end the output capture.
        const int code = ui::run_pet(launch, platform, factory, compositor);
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return code;
    }

    std::string pid_file() const { return program.child("pet_process.pid"); }

    testing::TempDir program;
    PetLaunch launch;
    std::vector<Build> builds;
    // The window built last, owned by run_pet. It is to be used from loop_body only, while the
    // loop keeps the window alive; after run() the pointer may dangle.
    ui::PetWindow* built = nullptr;
    std::string pid_during_loop;
    // Runs inside the fake loop, after the PID file was read. When empty, the loop just ends with
    // 0 and nobody has asked the pet to quit.
    std::function<void()> loop_body;
    /// Kinds of window that never come on screen.
    std::vector<WindowKind> invisible;
    std::map<std::string, std::string> env;
    std::string out;
    std::string err;
};

TEST_F(RunPet, FallbackOnLinuxWithoutACompositorWithThePidFileDuringTheLoop)
{
    EXPECT_EQ(run(OsKind::Other), 0);
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].kind, WindowKind::Fallback);
    EXPECT_FALSE(builds[0].force_visible);
    // run_pet executes inside the test process, so the id in the file is the test's own.
    EXPECT_EQ(pid_during_loop, std::to_string(getpid()));
    EXPECT_FALSE(fs::exists(pid_file())) << "removed when the loop ended";
    EXPECT_EQ(out.find("透明窗口：Qt模式"), std::string::npos);
    EXPECT_NE(out.find("[启动信息] 透明窗口：备用窗口（未检测到窗口合成器）\n"), std::string::npos) << out;
}

TEST_F(RunPet, LinuxWindowFollowsTheCompositorAndSaysWhy)
{
    // The third argument reports a compositor; the Auto setting then takes the Qt window and keeps
    // following the compositor.
    EXPECT_EQ(run(OsKind::Other, {}, true), 0);
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].kind, WindowKind::Qt);
    EXPECT_TRUE(builds[0].follow_compositor);
    EXPECT_NE(out.find("[启动信息] 透明窗口：Qt模式（检测到窗口合成器）\n"), std::string::npos) << out;

    // Asked for without a compositor: the Qt window with a warning on the console.
    builds.clear();
    launch.pet_window = PetWindowSetting::Qt;
    EXPECT_EQ(run(OsKind::Other), 0);
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].kind, WindowKind::Qt);
    // PET_WINDOW=qt is a fixed choice, so a compositor starting later changes nothing.
    EXPECT_FALSE(builds[0].follow_compositor);
    // The warning goes to stderr, while the window line with its reason goes to stdout.
    EXPECT_NE(err.find("警告：没有检测到窗口合成器"), std::string::npos) << err;
    EXPECT_NE(out.find("[启动信息] 透明窗口：Qt模式（PET_WINDOW=qt，未检测到窗口合成器）"), std::string::npos) << out;

    // A Qt failure on Linux still ends in the plain window.
    builds.clear();
    launch.pet_window = PetWindowSetting::Auto;
    // run() reports no compositor here, so under Auto it is the Wayland session alone that leads
    // to the Qt window, whose failure is then tested.
    env["WAYLAND_DISPLAY"] = "wayland-0";
    // A real loop ends after the pet's own quit (one the window system ends is a failure in a Wayland session).
    loop_body = [this] { built->controller().quit(); };
    EXPECT_EQ(run(OsKind::Other, {WindowKind::Qt}), 0);
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].kind, WindowKind::Qt);
    EXPECT_FALSE(builds[0].follow_compositor) << "a Wayland session is not followed";
    EXPECT_EQ(builds[1].kind, WindowKind::Fallback);
    // Unlike on macOS, the plain window that replaces a failed Qt window keeps its transparency
    // here.
    EXPECT_FALSE(builds[1].force_visible);
    EXPECT_NE(out.find("[启动信息] Qt透明窗口启动失败，改用备用窗口: window system said no"), std::string::npos) << out;
}

// In a Wayland session the plain window may never show: the Qt window takes over, and when that fails too (or
// shows nothing either) the run ends with 1 and says why. A loop the window system ended ends with 1 there too.
TEST_F(RunPet, WaylandPlainWindowThatCannotShowGivesWayOrFailsLoudly)
{
    env["WAYLAND_DISPLAY"] = "wayland-0";
    // Auto would pick the Qt window in a Wayland session; the switch makes the plain window the
    // first attempt.
    launch.force_fallback_window = true;
    invisible = {WindowKind::Fallback};
    // Quitting through the controller makes the end of the loop a regular one. Without it the rows
    // expecting 0 would end with 1, as the last run of this test shows.
    loop_body = [this] { built->controller().quit(); };
    const struct {
        const char* name;
        std::vector<WindowKind> failing;
        std::vector<WindowKind> invisible;
        int code;
        std::vector<WindowKind> builds;
        const char* line;
    } rows[] = {
        {"qt takes over",
            {},
            {WindowKind::Fallback},
            0,
            {WindowKind::Fallback, WindowKind::Qt},
            "[启动信息] 备用窗口在 Wayland 会话中无法显示，改用Qt透明窗口"},
        {"qt fails too",
            {WindowKind::Qt},
            {WindowKind::Fallback},
            1,
            {WindowKind::Fallback, WindowKind::Qt},
            "启动Velquin失败: 备用窗口在 Wayland 会话中无法显示，Qt透明窗口也无法启动: window system said no"},
        {"qt shows nothing either",
            {},
            {WindowKind::Fallback, WindowKind::Qt},
            1,
            {WindowKind::Fallback, WindowKind::Qt},
            "启动Velquin失败: 备用窗口在 Wayland 会话中无法显示，Qt透明窗口也没有显示出来"},
        {"plain window shows", {}, {}, 0, {WindowKind::Fallback}, "透明窗口：备用窗口（已强制使用备用窗口）"},
    };
    // In the first row the plain window is built, reports that it is not shown and gives way to
    // the Qt window, whose loop ends with 0. In the last row the plain window shows, so the Qt
    // window is never built.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        builds.clear();
        invisible = row.invisible;
        EXPECT_EQ(run(OsKind::Other, row.failing), row.code) << out;
        std::vector<WindowKind> kinds;
        for (const Build& b : builds) {
            kinds.push_back(b.kind);
        }
        EXPECT_EQ(kinds, row.builds);
        EXPECT_NE(out.find(row.line), std::string::npos) << out;
    }

    // The loop ended although nobody asked the pet to quit: never a silent 0.
    builds.clear();
    invisible.clear();
    // The session and the forced plain window still apply and the window does show. The loop
    // returns 0 without a quit, and run_pet has to turn that into 1.
    loop_body = nullptr;
    EXPECT_EQ(run(OsKind::Other), 1);
    EXPECT_NE(out.find("启动Velquin失败: Wayland 会话关闭了桌宠窗口"), std::string::npos) << out;
}

TEST_F(RunPet, QtFailureRetriesWithTheFallbackWindow)
{
    const struct {
        const char* name;
        OsKind os;
        bool visible;
    } rows[] = {{"windows", OsKind::Windows, false}, {"mac", OsKind::MacOS, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        builds.clear();
        // No loop_body is set, so the loop ends without a quit and the code is still 0: the
        // stricter rule about how a loop ends applies to Wayland sessions.
        EXPECT_EQ(run(row.os, {WindowKind::Qt}), 0);
        ASSERT_EQ(builds.size(), 2u);
        EXPECT_EQ(builds[0].kind, WindowKind::Qt);
        EXPECT_EQ(builds[1].kind, WindowKind::Fallback);
        EXPECT_EQ(builds[1].force_visible, row.visible);
        EXPECT_NE(out.find("[启动信息] Qt透明窗口启动失败，改用备用窗口: window system said no"), std::string::npos)
            << out;
    }
    builds.clear();
    EXPECT_EQ(run(OsKind::Windows), 0);
    ASSERT_EQ(builds.size(), 1u);
    // The line end directly after the mode proves that no reason in brackets follows.
    EXPECT_NE(out.find("[启动信息] 透明窗口：Qt模式\n"), std::string::npos) << "no reason outside Linux";
}

TEST_F(RunPet, FailuresEndWithTheStartUpErrorAndNoPidFile)
{
    // Both kinds throw: the Qt failure leads to the retry, and the failure of the plain window,
    // having no further replacement, ends the run with 1.
    EXPECT_EQ(run(OsKind::MacOS, {WindowKind::Qt, WindowKind::Fallback}), 1);
    EXPECT_NE(out.find("启动Velquin失败: window system said no"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(pid_file()));

    launch.renderer.mode = "model_gf"; // no such artwork: the renderer facade fails in step 16
    // Cleared so that an empty list afterwards proves the factory was never reached.
    builds.clear();
    EXPECT_EQ(run(OsKind::Other), 1);
    EXPECT_TRUE(builds.empty());
    // Only the prefix is checked, because the rest is the renderer's own message.
    EXPECT_NE(out.find("启动Velquin失败: "), std::string::npos);
}

TEST_F(RunPet, LoopFailureStillRemovesThePidFile)
{
    // By the time the loop runs the PID file has been written, so this checks that an exception
    // does not skip its removal.
    loop_body = [] { throw std::runtime_error("loop broke"); };
    EXPECT_EQ(run(OsKind::Other), 1);
    EXPECT_NE(out.find("启动Velquin失败: loop broke"), std::string::npos);
    EXPECT_FALSE(fs::exists(pid_file()));
}

TEST_F(RunPet, AnotherPetsPidFileIsLeftInPlace)
{
    // Overwrites the file in mid-loop, as a second pet would. On exit the id no longer matches
    // this process, so the file has to survive.
    loop_body = [this] { program.write("pet_process.pid", "999999"); };
    EXPECT_EQ(run(OsKind::Other), 0);
    EXPECT_EQ(testing::TempDir::read_path(pid_file()), "999999");
}

TEST_F(RunPet, UnwritablePidFileIsReportedAndTheRunGoesOn)
{
    // Opening a folder for writing fails, which must cost no more than a log line: the pet is
    // useful without its PID file. The clean-up at the end must leave the folder alone too.
    fs::create_directories(pid_file()); // a folder where the file should be
    EXPECT_EQ(run(OsKind::Other), 0);
    EXPECT_NE(out.find("[PID] write failed: "), std::string::npos) << out;
    EXPECT_TRUE(fs::is_directory(pid_file()));
}

TEST_F(RunPet, NoChatAndNoAiSwitchesReachTheController)
{
    launch.no_auto_talk = true;
    launch.no_ai = true;
    // Both start as true, the opposite of what is expected, so the checks also fail if loop_body
    // never ran.
    bool talk = true;
    bool ai = true;
    loop_body = [&] {
        talk = built->controller().schedule().activity().idle_talk;
        // AI counts as off when there is no client as well as when the client is disabled.
        ai = built->controller().ai_client() && built->controller().ai_client()->enabled();
    };
    EXPECT_EQ(run(OsKind::Other), 0);
    EXPECT_FALSE(talk);
    EXPECT_FALSE(ai);
}

TEST_F(RunPet, TerminationSignalsQuitThroughTheController)
{
    ui::ensure_application(); // the signal is watched on the Qt event loop
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        bool quitting = false;
        int shell_quits = 0;
        // The lambda returns void because ASSERT_EQ needs that; a failed assertion leaves just the
        // lambda, and the checks after run() still follow.
        loop_body = [&] {
            // Raising the signal for real works only while run_pet has its handling installed; the
            // default action of these three signals would end the test process.
            ASSERT_EQ(::raise(number), 0);
            // The quit arrives through the event loop, not inside raise(), so events are processed
            // until it shows. The limit of 200 rounds lets a lost signal fail the test instead of
            // hanging it.
            for (int round = 0; round < 200 && !built->controller().quitting(); ++round) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            quitting = built->controller().quitting();
            // The factory always builds a FakePetWindow, whose shell is a FakeShell, so the cast
            // holds. It has to be read before the window is destroyed.
            shell_quits = static_cast<testing::FakeShell&>(built->shell()).quit_calls;
        };
        EXPECT_EQ(run(OsKind::Other), 0);
        EXPECT_TRUE(quitting) << "the controller's quit ran";
        EXPECT_EQ(shell_quits, 1);
        EXPECT_FALSE(fs::exists(pid_file()));
        // The number itself is logged, so SIGTERM, which is 15 on Linux, gives "收到信号 15".
        EXPECT_NE(out.find("[退出信息] 收到信号 " + std::to_string(number)), std::string::npos) << out;
    }
}

TEST_F(RunPet, SwitchesHoldBeforeTheFirstTickRunsALeftoverChatCommand)
{
    // A key and a service (a closed local port), so only the switch keeps the message from it.
    program.write("pet_config.ini", "[DEFAULT]\nDEEPSEEK_API_KEY=test-key\nDEEPSEEK_BASE_URL=http://127.0.0.1:9\n");
    // Written before the start, like a command left over from an earlier run. The first tick picks
    // it up, so switches applied after that tick would come too late for its worker.
    program.write("pet_command.json", R"({"action": "chat", "text": "你好呀"})");
    launch.no_auto_talk = true;
    launch.no_ai = true;
    std::optional<bool> saw_ai;
    std::optional<bool> saw_idle_talk;
    loop_body = [&] {
        // Copied out during the loop, because the window and its fields are gone after run().
        saw_ai = static_cast<FakePetWindow*>(built)->worker_saw_ai;
        saw_idle_talk = static_cast<FakePetWindow*>(built)->worker_saw_idle_talk;
    };
    EXPECT_EQ(run(OsKind::Other), 0);
    // Tests that a value was recorded, not that it is true. Without a worker the optionals would
    // be empty and must not be dereferenced below.
    ASSERT_TRUE(saw_ai) << "the first tick ran the command\n" << out;
    EXPECT_FALSE(*saw_ai);
    EXPECT_FALSE(*saw_idle_talk);
    EXPECT_NE(out.find("[启动信息] AI：本地服务 127.0.0.1:9（"), std::string::npos)
        << "the report shows the configuration";
    // The report describes the configuration file and not the switches: idle talk reads as on here
    // although no_auto_talk has turned it off for this run.
    EXPECT_NE(out.find("[启动信息] 主动说话：已开启"), std::string::npos) << out;
}

TEST_F(RunPet, TheMemoryKeepsItsClockWhenThePetWindowIsGone)
{
    ui::ensure_application();
    // Memory has to be switched on, or there may be no store to hold on to.
    program.write("pet_config.ini", "[DEFAULT]\nMEMORY_ENABLED=true\n");
    const Platform platform = platform_for(OsKind::Other);
    render::PetRenderer renderer(
        launch.renderer.mode, launch.renderer.size, render::RendererFolders{}, platform.program_folder);
    ::testing::internal::CaptureStdout();
    // Builds a real window instead of the fake one, since the lifetime of the real pet's clock is
    // the point of the test. The renderer is declared earlier and outlives the window.
    auto pet = ui::build_pet_window(WindowKind::Fallback, renderer, launch, false, platform);
    // A chat worker still running at quit holds the store (through the AI client) as this test does.
    const std::shared_ptr<ConversationMemory> memory = pet->controller().memory();
    ASSERT_TRUE(memory);
    // Destroys the window together with its controller; the shared pointer above keeps the store
    // alive.
    pet.reset();
    ::testing::internal::GetCapturedStdout();
    // Adding a turn asks for the time, so the store must not depend on a clock that died with the
    // window.
    memory->add_turn("你好", "嗨");
    const json_io::Json turns = memory->data()["recent_turns"];
    ASSERT_EQ(turns.size(), 1u);
    const std::string time = turns[0]["time"].get<std::string>();
    // Four year digits, five two-digit fields and five separators make 4 + 10 + 5 = 19 characters.
    EXPECT_EQ(time.size(), 19u) << time; // "YYYY-MM-DD HH:MM:SS" of the system clock
    // A year starting with "20" rules out a zero clock, which would give 1970.
    EXPECT_EQ(time.substr(0, 2), "20") << time;
}

// The whole number has to match once surrounding blanks are ignored: " 4242\n" is ours, while
// "42420", which merely starts with our id, is not. An empty file names nobody and stays.
TEST(PidFile, RemovedOnlyWhenItHoldsOurId)
{
    testing::TempDir folder;
    const struct {
        const char* content;
        bool removed;
    } rows[] = {{"4242", true}, {" 4242\n", true}, {"42420", false}, {"4243", false}, {"", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content);
        const std::string path = folder.write("pet_process.pid", row.content);
        // The return value and the file have to agree: true exactly when the file was deleted.
        EXPECT_EQ(remove_pid_file_if_ours(path, 4242), row.removed);
        EXPECT_EQ(fs::exists(path), !row.removed);
    }
    // A file that does not exist gives false rather than an error.
    EXPECT_FALSE(remove_pid_file_if_ours(folder.child("missing.pid"), 4242));
    // Neither state nor state/new exists yet, so writing has to create the folders on the way.
    write_pid_file(folder.child("state/new/pet_process.pid"), 77);
    EXPECT_EQ(testing::TempDir::read_path(folder.child("state/new/pet_process.pid")), "77") << "no line end";
}

} // namespace
} // namespace velquin
