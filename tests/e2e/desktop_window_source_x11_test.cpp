// The desktop's window list as the character's ground reads it, against openbox on a private display: an xterm's
// frame includes openbox's title bar, and moving, minimising and closing it are reported; a window of this
// process is told as the pet's own. The source runs in this process on Qt's xcb connection; every wait has a
// deadline.

#include "desktop_session.hpp"
#include "pet/free_roam.hpp"
#include "ui/desktop_window_source.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

using namespace testing::x11;

constexpr int kWaitMs = 20000;

QGuiApplication& x11_application()
{
    static int argc = 1;
    static char name[] = "desktop_window_source_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

/// The frame the manager draws around window `id` (decimal), from xwininfo and _NET_FRAME_EXTENTS; absent while
/// either cannot be read. `title_bar` gets the top extent.
std::optional<ScreenRect> frame_by_tools(const std::string& id, int* title_bar = nullptr)
{
    const std::string info = sh("xwininfo -id " + id);
    const std::string extents = sh("xprop -id " + id + " _NET_FRAME_EXTENTS");
    std::smatch m;
    int x = 0, y = 0, w = 0, h = 0;
    const auto read = [&](const char* pattern, int& out) {
        if (!std::regex_search(info, m, std::regex(pattern))) {
            return false;
        }
        out = std::stoi(m[1]);
        return true;
    };
    if (!read(R"(Absolute upper-left X:\s+(-?\d+))", x) || !read(R"(Absolute upper-left Y:\s+(-?\d+))", y)
        || !read(R"(Width:\s+(\d+))", w) || !read(R"(Height:\s+(\d+))", h)
        || !std::regex_search(extents, m, std::regex(R"(= (\d+), (\d+), (\d+), (\d+))"))) {
        return std::nullopt;
    }
    const int left = std::stoi(m[1]), right = std::stoi(m[2]), top = std::stoi(m[3]), bottom = std::stoi(m[4]);
    if (title_bar) {
        *title_bar = top;
    }
    return ScreenRect{x - left, y - top, w + left + right, h + top + bottom};
}

struct Watched {
    Watched()
    {
        x11_application();
        source = ui::make_desktop_window_source();
        source->watch([this](const DesktopWindowList& list) { reports.push_back(list); }, nullptr);
    }

    /// The window `id` in the newest report, once `wanted` holds for it (or, with `gone`, once it is missing).
    std::optional<DesktopWindow> wait_until(
        std::uint64_t id, const std::function<bool(const DesktopWindow&)>& wanted, bool gone = false)
    {
        std::optional<DesktopWindow> found;
        // The caller checks what it got; on a time-out that is the last state seen, for the message.
        [[maybe_unused]] const bool reached = QTest::qWaitFor(
            [&] {
                if (reports.empty()) {
                    return false;
                }
                found.reset();
                for (const DesktopWindow& window : reports.back()) {
                    if (window.id == id) {
                        found = window;
                    }
                }
                return gone ? !found : found && wanted(*found);
            },
            kWaitMs);
        return found;
    }

    std::unique_ptr<DesktopWindowSource> source;
    std::vector<DesktopWindowList> reports;
};

TEST(DesktopWindowSourceOnX11, ReportsFramesMovesAndClosesUnderOpenbox)
{
    if (!on_private_display()) {
        run_on_private_display("DesktopWindowSourceOnX11.ReportsFramesMovesAndClosesUnderOpenbox");
        return;
    }
    testing::TempDir folder;
    const auto openbox = start_openbox(folder);
    ASSERT_TRUE(openbox) << "openbox did not start";
    ASSERT_TRUE(wait_for_window_manager(30));
    Watched watched;
    ASSERT_TRUE(watched.source->available());

    auto xterm = start_xterm(folder, "ground", {"-geometry", "60x10+100+200"});
    const auto id_text = wait_for_window("ground", 30);
    ASSERT_TRUE(id_text) << "no xterm";
    const std::uint64_t id = std::stoull(*id_text);

    // Its frame: openbox's title bar above the client, as xwininfo and the manager's extents tell.
    int title_bar = 0;
    std::optional<ScreenRect> expected;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (expected = frame_by_tools(*id_text, &title_bar)).has_value(); }, kWaitMs));
    EXPECT_GT(title_bar, 5) << "openbox decorates the xterm";
    auto seen = watched.wait_until(id, [&](const DesktopWindow& w) { return w.frame == *expected; });
    ASSERT_TRUE(seen) << "the xterm was never reported";
    EXPECT_EQ(seen->frame, *expected) << "frame " << seen->frame.x << "," << seen->frame.y << " " << seen->frame.width
                                      << "x" << seen->frame.height;
    EXPECT_EQ(seen->kind, DesktopWindowKind::normal);
    EXPECT_TRUE(seen->visible);
    EXPECT_FALSE(seen->fullscreen);
    EXPECT_FALSE(seen->own);

    // Moved by the manager: the new frame is reported.
    sh("wmctrl -i -r " + *id_text + " -e 0,400,300,-1,-1");
    seen = watched.wait_until(id, [&](const DesktopWindow& w) { return w.frame.x != expected->x; });
    ASSERT_TRUE(seen && seen->frame.x != expected->x) << "the move was not reported";
    const ScreenRect moved = seen->frame;
    EXPECT_EQ(std::optional(moved), frame_by_tools(*id_text)) << "reported where the tools see it";
    EXPECT_EQ(moved.width, expected->width) << "a move keeps the size";

    // Nothing changes: nothing is reported. Proving an absence needs a short wait.
    const std::size_t before = watched.reports.size();
    QTest::qWait(700);
    EXPECT_EQ(watched.reports.size(), before) << "a still desktop costs no reports";

    // A character dropped above the xterm, fed with these reports, lands on its title bar.
    std::vector<Monitor> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const QRect a = screen->availableGeometry();
        monitors.push_back({{g.x(), g.y(), g.width(), g.height()}, {a.x(), a.y(), a.width(), a.height()}, false, 1.0});
    }
    double now = 0.0;
    FreeRoam roam(80, 100);
    roam.set_monitors(monitors, now);
    roam.set_windows(watched.reports.back(), now);
    roam.drop_at({moved.x + 40.0, moved.y - 250.0}, now);
    const auto land = [&] {
        for (int frame = 0; frame < 600 && roam.wants_frames(); ++frame) {
            roam.advance(now += 1.0 / 60);
        }
        return roam.mode() == FreeRoam::Mode::standing;
    };
    ASSERT_TRUE(land());
    EXPECT_EQ(roam.ground()->window, std::optional(id));
    EXPECT_DOUBLE_EQ(roam.footprint().y + 100, moved.y) << "its feet on the top of the title bar";

    // Minimised and restored; minimised, the character falls to the bottom of the screen.
    sh("xdotool windowminimize " + *id_text);
    seen = watched.wait_until(id, [](const DesktopWindow& w) { return !w.visible; });
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->visible) << "the minimised xterm is reported hidden";
    EXPECT_TRUE(roam.set_windows(watched.reports.back(), now).started_falling);
    ASSERT_TRUE(land());
    EXPECT_FALSE(roam.ground()->window);
    EXPECT_DOUBLE_EQ(roam.footprint().y + 100, monitors.front().available.bottom());
    sh("wmctrl -i -a " + *id_text);
    seen = watched.wait_until(id, [](const DesktopWindow& w) { return w.visible; });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->visible) << "restored";

    // A window of this process is the pet's own.
    QWindow mine;
    mine.setTitle("mine");
    mine.resize(120, 80);
    mine.show();
    const auto own = watched.wait_until(mine.winId(), [](const DesktopWindow& w) { return w.visible; });
    ASSERT_TRUE(own) << "this process's window was not reported";
    EXPECT_TRUE(own->own);

    // Closed: it leaves the list.
    sh("wmctrl -i -c " + *id_text);
    EXPECT_TRUE(xterm->wait_exit(30));
    EXPECT_FALSE(watched.wait_until(id, nullptr, true)) << "the closed xterm is no longer reported";

    watched.source->stop();
    const std::size_t stopped = watched.reports.size();
    mine.hide();
    QTest::qWait(300); // an absence again: no report after stop
    EXPECT_EQ(watched.reports.size(), stopped);
}

} // namespace
} // namespace velquin
