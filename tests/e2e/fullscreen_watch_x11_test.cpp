// The fullscreen watch against a real window manager: openbox on a private virtual display, with xterm windows
// opened plain on the wanted monitor and made fullscreen through wmctrl, killed, closed, un-fullscreened and minimised.
// openbox's
// --debug-xinerama splits the 1280x800 screen into two monitors (left and right halves), so a fullscreen window
// on the other monitor is a real one. The watch runs in this process on Qt's xcb connection; every wait has a
// deadline, so a loaded machine only makes the test slower.

#include "ui/fullscreen_watch.hpp"
#include "ui/fullscreen_watch_rule.hpp"
#include "x11_session.hpp"

#include <QGuiApplication>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using namespace testing::x11;

const QRect kLeftMonitor(0, 0, 640, 800);
const QRect kRightMonitor(640, 0, 640, 800);
constexpr int kWaitMs = 20000;

QGuiApplication& x11_application()
{
    static int argc = 1;
    static char name[] = "fullscreen_watch_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

/// openbox managing the private display, and the watch in this process with a monitor the test can move.
class Desktop
{
public:
    Desktop()
    {
        manager_ = std::make_unique<BackgroundProcess>(
            "/usr/bin/openbox", std::vector<std::string>{"--debug-xinerama"}, folder.str(), folder.child("wm.txt"));
        managed = wait_for_window_manager(30);
        x11_application();
        watch = std::make_unique<ui::FullscreenWatch>([this] { return monitor; },
            [this](bool fullscreen) {
                flips.push_back(fullscreen);
                EXPECT_EQ(fullscreen, watch->active()) << "active() already gives the new answer";
            });
    }

    /// Starts a plain xterm titled `title` inside `monitor`, waits until it is the active window and stands on that
    /// monitor (moved there if the manager placed it elsewhere); its id, or empty (with the reason printed).
    std::string open_xterm(const std::string& title, const QRect& monitor)
    {
        xterms.push_back(start_xterm(folder, title, {"-geometry", "+" + std::to_string(monitor.x() + 100) + "+100"}));
        const auto id = wait_for_window(title, 30);
        if (!id) {
            ADD_FAILURE() << "no window titled " << title;
            return {};
        }
        if (!wait_for<bool>(30,
                [&]() -> std::optional<bool> { return active_window() == *id ? std::optional(true) : std::nullopt; })) {
            ADD_FAILURE() << title << " did not become active";
            return {};
        }
        const auto on_monitor = [&]() -> std::optional<bool> {
            const auto g = window_geometry(*id);
            return g && monitor.contains(g->x + g->w / 2, g->y + g->h / 2) ? std::optional(true) : std::nullopt;
        };
        if (!on_monitor()) {
            sh("wmctrl -i -r " + *id + " -e 0," + std::to_string(monitor.x() + 100) + ",100,-1,-1");
        }
        if (!wait_for<bool>(30, on_monitor)) {
            ADD_FAILURE() << title << " is not on its monitor: " << describe(*id);
            return {};
        }
        return *id;
    }

    /// Asks the manager to make window `id` fullscreen and waits until it is: its state says so and it covers
    /// `monitor` by the watch's own rule. False (with the last geometry and state printed) on time-out.
    static bool make_fullscreen(const std::string& id, const QRect& monitor)
    {
        sh("wmctrl -i -r " + id + " -b add,fullscreen");
        const ui::ScreenArea wanted{monitor.x(), monitor.y(), monitor.width(), monitor.height()};
        const bool done = wait_for<bool>(30, [&]() -> std::optional<bool> {
            const auto g = window_geometry(id);
            const bool full =
                sh("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
            return full && g && ui::covers_monitor({g->x, g->y, g->w, g->h}, wanted) ? std::optional(true)
                                                                                     : std::nullopt;
        }).has_value();
        if (!done) {
            ADD_FAILURE() << "the manager did not make it fullscreen on its monitor: " << describe(id);
        }
        return done;
    }

    /// The window's last geometry and state, for a failure message.
    static std::string describe(const std::string& id)
    {
        const auto g = window_geometry(id);
        std::string text = g ? std::to_string(g->w) + "x" + std::to_string(g->h) + "+" + std::to_string(g->x) + "+"
                + std::to_string(g->y)
                             : std::string("no geometry");
        return text + ", " + sh("xprop -id " + id + " _NET_WM_STATE");
    }

    /// Whether the watch reaches `fullscreen` within the deadline, the event loop running meanwhile.
    bool reaches(bool fullscreen)
    {
        return QTest::qWaitFor([&] { return watch->active() == fullscreen; }, kWaitMs);
    }

    /// Lets the events of a change that must not flip the answer arrive and be handled. Proving that nothing
    /// happens needs some time: a round trip on the server after the change, then a while for the events to come.
    void settle()
    {
        sh("xprop -root _NET_ACTIVE_WINDOW");
        QTest::qWait(500);
    }

    testing::TempDir folder;
    bool managed = false;
    QRect monitor = kLeftMonitor;
    std::vector<bool> flips;
    std::vector<std::unique_ptr<BackgroundProcess>> xterms;
    std::unique_ptr<ui::FullscreenWatch> watch;

private:
    std::unique_ptr<BackgroundProcess> manager_;
};

TEST(FullscreenWatchOnX11, FollowsFullscreenWindowsOnThePetsMonitor)
{
    if (!on_private_display()) {
        run_on_private_display("FullscreenWatchOnX11.FollowsFullscreenWindowsOnThePetsMonitor");
        return;
    }
    Desktop desktop;
    ASSERT_TRUE(desktop.managed) << "openbox did not start";
    EXPECT_FALSE(desktop.watch->active()) << "an empty desktop";

    // Fullscreen, then killed: openbox keeps naming the dead window as active, so only the window's own
    // destruction can end the answer.
    const std::string killed = desktop.open_xterm("killed", kLeftMonitor);
    ASSERT_FALSE(killed.empty());
    ASSERT_TRUE(Desktop::make_fullscreen(killed, kLeftMonitor));
    ASSERT_TRUE(desktop.reaches(true)) << "a fullscreen xterm on the pet's monitor";
    kill(desktop.xterms.back()->pid(), SIGKILL);
    ASSERT_TRUE(desktop.reaches(false)) << "the fullscreen window was killed";
    EXPECT_EQ(active_window(), killed) << "the manager still names the dead window (what this step checks)";

    // A normal window, made fullscreen after it became active, then back; then fullscreen again and closed. The
    // server often gives this xterm the dead one's window id, which must then be followed afresh.
    const std::string plain = desktop.open_xterm("plain", kLeftMonitor);
    ASSERT_FALSE(plain.empty());
    desktop.settle();
    EXPECT_FALSE(desktop.watch->active()) << "a normal window";
    sh("wmctrl -i -r " + plain + " -b add,fullscreen");
    ASSERT_TRUE(desktop.reaches(true)) << "made fullscreen while active";
    sh("wmctrl -i -r " + plain + " -b remove,fullscreen");
    ASSERT_TRUE(desktop.reaches(false)) << "fullscreen taken back";
    sh("wmctrl -i -r " + plain + " -b add,fullscreen");
    ASSERT_TRUE(desktop.reaches(true)) << "made fullscreen again";
    sh("wmctrl -i -c " + plain);
    EXPECT_TRUE(desktop.xterms.back()->wait_exit(30)) << "xterm closes when asked";
    EXPECT_TRUE(desktop.reaches(false)) << "the fullscreen window was closed";

    EXPECT_EQ(desktop.flips, (std::vector<bool>{true, false, true, false, true, false})) << "one call per flip";
}

TEST(FullscreenWatchOnX11, OnlyThePetsMonitorCounts)
{
    if (!on_private_display()) {
        run_on_private_display("FullscreenWatchOnX11.OnlyThePetsMonitorCounts");
        return;
    }
    Desktop desktop;
    ASSERT_TRUE(desktop.managed) << "openbox did not start";

    // Fullscreen on the right monitor while the pet is on the left one.
    const std::string right = desktop.open_xterm("right", kRightMonitor);
    ASSERT_FALSE(right.empty());
    ASSERT_TRUE(Desktop::make_fullscreen(right, kRightMonitor));
    desktop.settle();
    EXPECT_FALSE(desktop.watch->active()) << "fullscreen on the other monitor";

    // The pet moves to the right monitor, and back.
    desktop.monitor = kRightMonitor;
    desktop.watch->reevaluate();
    EXPECT_TRUE(desktop.watch->active()) << "the pet is now on the fullscreen window's monitor";
    desktop.monitor = kLeftMonitor;
    desktop.watch->reevaluate();
    EXPECT_FALSE(desktop.watch->active()) << "the pet went back to the free monitor";

    // The fullscreen window moves to the pet's monitor (openbox refills the monitor the move lands on): only the
    // window's own ConfigureNotify tells, its state and the active window stay the same.
    sh("xdotool windowmove " + right + " 100 100");
    ASSERT_TRUE(desktop.reaches(true)) << "the fullscreen window came over to the pet's monitor";
    sh("xdotool windowminimize " + right);
    EXPECT_TRUE(desktop.reaches(false)) << "the fullscreen window was minimised";

    EXPECT_EQ(desktop.flips, (std::vector<bool>{true, false, true, false}));
}

} // namespace
} // namespace velquin
