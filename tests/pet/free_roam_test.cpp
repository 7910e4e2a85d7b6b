#include "pet/free_roam.hpp"
#include "support/fake_clock.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace velquin
{
namespace
{

// A 1280 x 800 monitor with a 40 px task bar; the character is 100 x 150, so standing on the task bar its corner
// is at y 610.
const Monitor kScreen{{0, 0, 1280, 800}, {0, 0, 1280, 760}, true, 1.0};
constexpr int kW = 100;
constexpr int kH = 150;
constexpr double kFrame = 1.0 / 60.0;

DesktopWindow editor(ScreenRect frame = {200, 300, 600, 400})
{
    return {7, frame, DesktopWindowKind::normal, true, false, false};
}

/// A character on the screen, a fake clock, and the frames it asked for.
struct Desk {
    Desk() { roam.set_monitors({kScreen}, clock.now()); }

    double now() const { return clock.now(); }

    /// Frames at 60 Hz while it wants them, up to `seconds`; every change seen, in order.
    std::vector<FreeRoam::Change> run(double seconds)
    {
        std::vector<FreeRoam::Change> changes;
        const double until = clock.now() + seconds;
        while (roam.wants_frames() && clock.now() < until) {
            clock.advance(kFrame);
            changes.push_back(roam.advance(clock.now()));
        }
        return changes;
    }

    /// The time from now until the frame that reports the landing, or -1.
    double time_to_land(double seconds = 5.0)
    {
        const double start = clock.now();
        for (const auto& change : run(seconds)) {
            if (change.landed) {
                return clock.now() - start;
            }
        }
        return -1.0;
    }

    testing::FakeClock clock{1000.0};
    FreeRoam roam{kW, kH};
};

TEST(FreeRoam, FallsWithGravityAndLandsOnTheTaskBar)
{
    Desk desk;
    desk.roam.set_windows({}, desk.now());
    const auto dropped = desk.roam.drop_at({500, 100}, desk.now());
    EXPECT_TRUE(dropped.started_falling);
    EXPECT_TRUE(desk.roam.wants_frames());

    // 510 px down at 2500 px/s²: sqrt(2 * 510 / 2500) = 0.639 s, so the 39th frame (0.650 s) lands.
    const double expected = std::ceil(std::sqrt(2.0 * 510.0 / 2500.0) / kFrame) * kFrame;
    EXPECT_NEAR(desk.time_to_land(), expected, 1e-6);
    EXPECT_EQ(desk.roam.mode(), FreeRoam::Mode::standing);
    EXPECT_EQ(desk.roam.position(), (Position{500, 610}));
    EXPECT_FALSE(desk.roam.wants_frames()) << "standing still needs no frames";
    EXPECT_FALSE(desk.roam.ground()->window);
}

TEST(FreeRoam, LandsOnAWindowTopButNeverInItsClientArea)
{
    Desk desk;
    desk.roam.set_windows({editor()}, desk.now());
    desk.roam.drop_at({450, 0}, desk.now()); // feet at 150, above the title bar at 300
    ASSERT_GT(desk.time_to_land(), 0.0);
    EXPECT_EQ(desk.roam.position(), (Position{450, 150}));
    EXPECT_EQ(desk.roam.ground()->window, 7u);

    desk.roam.drop_at({450, 200}, desk.now()); // feet at 350, in front of the client area
    ASSERT_GT(desk.time_to_land(), 0.0);
    EXPECT_EQ(desk.roam.position(), (Position{450, 610})) << "falls past the window onto the task bar";
}

TEST(FreeRoam, AThrowToTheRightBouncesOffTheRightEdgeAndLands)
{
    Desk desk;
    desk.roam.set_windows({}, desk.now());
    // A drag that rests, then flicks right at 2000 px/s for its last 100 ms.
    double x = 600;
    for (int i = 0; i < 30; ++i) {
        desk.roam.hold({x, 300}, desk.now());
        desk.clock.advance(0.01);
    }
    for (int i = 0; i < 10; ++i) {
        x += 20;
        desk.roam.hold({x, 300}, desk.now());
        desk.clock.advance(0.01);
    }
    desk.clock.advance(-0.01);
    desk.roam.release(desk.now());
    EXPECT_NEAR(desk.roam.velocity().first, 2000.0, 1e-6);
    EXPECT_NEAR(desk.roam.velocity().second, 0.0, 1e-6);

    bool bounced = false;
    bool landed = false;
    double rightmost = 0;
    for (const auto& change : desk.run(5.0)) {
        rightmost = std::max(rightmost, change.position.first + kW);
        bounced = bounced || change.bounced;
        landed = landed || change.landed;
    }
    EXPECT_TRUE(bounced);
    EXPECT_TRUE(landed);
    EXPECT_LE(rightmost, 1280.0) << "never past the right edge";
    EXPECT_LT(desk.roam.position().first, 1280 - kW - 50) << "bounced back left before landing";
    EXPECT_EQ(desk.roam.position().second, 610);
}

TEST(FreeRoam, ThrowsAreMeasuredOverTheDragsLastMoments)
{
    struct Row {
        const char* name;
        double rest_before_release; // seconds the pointer stood still before letting go
        double expected_vx;
    };
    const std::vector<Row> rows = {
        {"let go while moving", 0.0, 1000.0},
        {"half the window at rest", 0.05, 500.0},
        {"rested longer than the window", 0.2, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Desk desk;
        double x = 300;
        for (int i = 0; i <= 20; ++i) {
            desk.roam.hold({x, 200}, desk.now());
            x += 10;
            desk.clock.advance(0.01);
        }
        desk.clock.advance(row.rest_before_release - 0.01);
        desk.roam.release(desk.now());
        EXPECT_NEAR(desk.roam.velocity().first, row.expected_vx, 1.0);
    }
}

TEST(FreeRoam, AWildFlingIsCappedAndStaysOnTheMonitor)
{
    Desk desk;
    desk.roam.hold({600, 300}, desk.now());
    desk.clock.advance(0.01);
    desk.roam.hold({300, 100}, desk.now()); // 36 000 px/s up and left
    desk.roam.release(desk.now());
    const auto [vx, vy] = desk.roam.velocity();
    EXPECT_NEAR(std::hypot(vx, vy), 3500.0, 1e-6);
    for (const auto& change : desk.run(10.0)) {
        const auto [cx, cy] = change.position;
        ASSERT_GE(cx, 0);
        ASSERT_LE(cx + kW, 1280);
        ASSERT_GE(cy, 0);
        ASSERT_LE(cy + kH, 760) << "never into the task bar";
    }
    EXPECT_EQ(desk.roam.mode(), FreeRoam::Mode::standing);
}

TEST(FreeRoam, RidesAMovedWindowAndFallsWhenItGoes)
{
    Desk desk;
    desk.roam.set_windows({editor()}, desk.now());
    desk.roam.stand_below({450, 0}, desk.now());
    ASSERT_EQ(desk.roam.position(), (Position{450, 150}));

    const auto rode = desk.roam.set_windows({editor({260, 350, 600, 400})}, desk.now());
    EXPECT_TRUE(rode.moved);
    EXPECT_FALSE(rode.started_falling);
    EXPECT_EQ(rode.position, (Position{510, 200}));
    EXPECT_FALSE(desk.roam.wants_frames()) << "riding is event-driven";

    // Resized from the left until it no longer lies under the feet: it falls from where it stood.
    const auto left = desk.roam.set_windows({editor({600, 350, 260, 400})}, desk.now());
    EXPECT_TRUE(left.started_falling);
    ASSERT_GT(desk.time_to_land(), 0.0);
    EXPECT_EQ(desk.roam.position(), (Position{510, 610}));

    // Closed, minimised, covered: each drops it.
    DesktopWindow minimised = editor();
    minimised.visible = false;
    const DesktopWindow cover{8, {400, 250, 300, 300}, DesktopWindowKind::normal, true, false, false};
    const std::vector<std::pair<const char*, DesktopWindowList>> losses = {
        {"closed", {}},
        {"minimised", {minimised}},
        {"covered at the feet", {editor(), cover}},
    };
    for (const auto& [name, after] : losses) {
        SCOPED_TRACE(name);
        desk.roam.set_windows({editor()}, desk.now());
        desk.roam.stand_below({450, 0}, desk.now());
        ASSERT_EQ(desk.roam.ground()->window, 7u);
        EXPECT_TRUE(desk.roam.set_windows(after, desk.now()).started_falling);
        ASSERT_GT(desk.time_to_land(), 0.0);
        EXPECT_EQ(desk.roam.position(), (Position{450, 610}));
    }
}

TEST(FreeRoam, WalksCalmlyAndTurnsAtTheEndsOfItsGround)
{
    Desk desk;
    desk.roam.set_windows({editor()}, desk.now());
    desk.roam.stand_below({640, 0}, desk.now()); // 60 px from the window's right end (800)
    ASSERT_TRUE(desk.roam.walk(80, desk.now()));
    EXPECT_TRUE(desk.roam.wants_frames());
    bool turned = false;
    bool ended = false;
    double rightmost = 0;
    double walked_for = 0;
    for (const auto& change : desk.run(10.0)) {
        turned = turned || change.turned;
        ended = ended || change.walk_ended;
        rightmost = std::max(rightmost, change.position.first + kW);
        EXPECT_DOUBLE_EQ(change.position.second, 150) << "it keeps to its ground";
        walked_for += kFrame;
    }
    EXPECT_TRUE(turned);
    EXPECT_TRUE(ended);
    EXPECT_NEAR(rightmost, 800, 1e-6) << "turned at the window's right end";
    EXPECT_NEAR(desk.roam.position().first, 640 + 60 - 20, 1e-6) << "60 px out, 20 back";
    EXPECT_NEAR(walked_for, 80 / 36.0, 2 * kFrame) << "at a calm 36 px/s";
    EXPECT_FALSE(desk.roam.wants_frames());

    // No room to walk on a window narrower than itself; none in the air.
    desk.roam.set_windows({editor({400, 300, 90, 200})}, desk.now());
    desk.roam.stand_below({395, 0}, desk.now());
    ASSERT_EQ(desk.roam.ground()->window, 7u);
    EXPECT_FALSE(desk.roam.walk(40, desk.now()));
    desk.roam.drop_at({100, 0}, desk.now());
    EXPECT_FALSE(desk.roam.walk(40, desk.now()));
}

TEST(FreeRoam, StandsBackOnAMonitorWhenTheScreensChange)
{
    {
        SCOPED_TRACE("no monitor known yet");
        FreeRoam lost(kW, kH);
        lost.drop_at({100, 100}, 0.0);
        lost.advance(kFrame);
        EXPECT_FALSE(lost.wants_frames()) << "no fall into nothing for ever";
        EXPECT_EQ(lost.position(), (Position{100, 100}));
    }

    Desk desk;
    desk.roam.set_windows({}, desk.now());
    desk.roam.stand_below({2000, 900}, desk.now()); // a saved position from a monitor that is gone
    EXPECT_EQ(desk.roam.position(), (Position{1180, 610}));

    // The task bar grows: it stands on the new top of it.
    const Monitor taller_bar{{0, 0, 1280, 800}, {0, 0, 1280, 720}, true, 1.0};
    auto change = desk.roam.set_monitors({taller_bar}, desk.now());
    EXPECT_TRUE(change.moved);
    EXPECT_EQ(desk.roam.position(), (Position{1180, 570}));
    EXPECT_EQ(desk.roam.mode(), FreeRoam::Mode::standing);

    // It shrinks again: the character falls the 40 px down to it.
    change = desk.roam.set_monitors({kScreen}, desk.now());
    EXPECT_TRUE(change.started_falling);
    ASSERT_GT(desk.time_to_land(), 0.0);
    EXPECT_EQ(desk.roam.position(), (Position{1180, 610}));
}

} // namespace
} // namespace velquin
