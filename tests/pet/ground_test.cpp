/*
 * Checks ground_below against a table of small desktops: from monitors, a window list and a feet
 * position it must find the surface under the feet, given as a height, a left and a right end and
 * the id of the carrying window. The rows share the constants and helpers above the test, so
 * moving kPrimary or kEditor shifts the expected numbers of many rows at once. y grows downwards,
 * so the higher of two edges has the smaller y. Where no window carries, the bottom of the
 * monitor's available area does; with no such floor at or under the feet the result is nullopt.
 */
#include "pet/ground.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

// A 1280 x 800 primary monitor with a 40 px task bar at the bottom.
const Monitor kPrimary{{0, 0, 1280, 800}, {0, 0, 1280, 760}, true, 1.0};
// A taller 1920 x 1080 monitor right of it, without a task bar.
const Monitor kTallRight{{1280, 0, 1920, 1080}, {1280, 0, 1920, 1080}, false, 1.0};
// A monitor under the primary one.
const Monitor kBelow{{0, 800, 1280, 800}, {0, 800, 1280, 800}, false, 1.0};

DesktopWindow window(std::uint64_t id, ScreenRect frame, DesktopWindowKind kind = DesktopWindowKind::normal)
{
    // The values are positional and must follow the field order of DesktopWindow. The last three
    // are all bools, so swapping those fields would still compile and quietly change what the rows
    // describe.
    return {id, frame, kind, true, false, false};
}
// Works on a copy, as the two helpers after it do, so the shared const kEditor stays as it is and
// calls can be wrapped around window().
DesktopWindow hidden(DesktopWindow w)
{
    w.visible = false;
    return w;
}
DesktopWindow fullscreen(DesktopWindow w)
{
    w.fullscreen = true;
    return w;
}
DesktopWindow own(DesktopWindow w)
{
    w.own = true;
    return w;
}

// The task bar as the window manager lists it, and an editor whose frame (title bar included) starts at y 300.
const DesktopWindow kTaskBar = window(1, {0, 760, 1280, 40}, DesktopWindowKind::dock);
// Covers x 200 to 800 and y 300 to 700. The right end is exclusive for the feet: at x 800 they
// miss the window and get the floor at 760.
const DesktopWindow kEditor = window(2, {200, 300, 600, 400});

// One desktop with its answer. List order decides what covers what: window 4 spans x 500 to 900,
// so listed after the editor it cuts the editor's edge down to 200 to 500, and listed before it it
// cuts nothing.
struct Row {
    std::string name;
    std::vector<Monitor> monitors;
    DesktopWindowList windows; // bottom first
    double feet_x;
    double feet_y;
    // nullopt means no ground at all, which differs from a monitor's floor: that is a Ground whose
    // window is empty.
    std::optional<Ground> expected;
};

// Takes the available area, not the full monitor, so a task bar lifts the floor: kPrimary gives y
// 760 from 0 to 1280, kTallRight gives y 1080 from 1280 to 3200.
Ground floor_of(const Monitor& m)
{
    return {static_cast<double>(m.available.bottom()),
        static_cast<double>(m.available.x),
        static_cast<double>(m.available.right()),
        std::nullopt};
}

// Ends are cut by windows above and by the monitor. Window 3 has its edge at y 500 from 100 to
// 1000; the editor above it hides 200 to 800, so feet at x 900 get only 800 to 1000. Window 13
// starts at x 1000, but for feet on the right monitor its ground starts at 1280.
TEST(GroundBelow, FollowsTheDesktopRule)
{
    // The editor's whole edge. Feet at y 300.4 still get it and feet at 301 do not, so the
    // tolerance is at least 0.4 and less than one pixel.
    const Ground editor_top{300, 200, 800, 2};
    const std::vector<Row> rows = {
        {"an empty desktop: the top of the task bar", {kPrimary}, {}, 640, 100, floor_of(kPrimary)},
        {"the task bar's own window is no ground", {kPrimary}, {kTaskBar}, 640, 100, floor_of(kPrimary)},
        {"a window under the feet: its frame's top", {kPrimary}, {kTaskBar, kEditor}, 500, 250, editor_top},
        {"standing on the edge keeps it", {kPrimary}, {kEditor}, 500, 300, editor_top},
        {"half a pixel into it still stands", {kPrimary}, {kEditor}, 500, 300.4, editor_top},
        {"feet in front of the client area fall past it", {kPrimary}, {kEditor}, 500, 301, floor_of(kPrimary)},
        {"feet beside the window miss it", {kPrimary}, {kEditor}, 800, 250, floor_of(kPrimary)},
        {"the higher of two windows wins",
            {kPrimary},
            {window(3, {100, 500, 900, 200}), kEditor},
            500,
            250,
            editor_top},
        {"below the upper window the lower one carries where the upper one does not cover it",
            {kPrimary},
            {window(3, {100, 500, 900, 200}), kEditor},
            900,
            350,
            Ground{500, 800, 1000, 3}},
        {"a window above covers the edge: the uncovered part ends at it",
            {kPrimary},
            {kEditor, window(4, {500, 250, 400, 300})},
            350,
            280,
            Ground{300, 200, 500, 2}},
        {"a window above covers the edge under the feet",
            {kPrimary},
            {kEditor, window(4, {500, 250, 400, 300})},
            600,
            280,
            floor_of(kPrimary)},
        {"a window below does not cover",
            {kPrimary},
            {window(4, {500, 250, 400, 300}), kEditor},
            600,
            280,
            Ground{300, 200, 800, 2}},
        {"a menu over the edge does not cover",
            {kPrimary},
            {kEditor, window(5, {450, 280, 200, 300}, DesktopWindowKind::menu)},
            500,
            250,
            editor_top},
        {"the pet's bubble over the edge does not cover",
            {kPrimary},
            {kEditor, own(window(6, {450, 280, 200, 80}))},
            500,
            250,
            editor_top},
        {"the pet's own window is no ground",
            {kPrimary},
            {own(window(6, {200, 300, 600, 400}))},
            500,
            250,
            floor_of(kPrimary)},
        {"a minimised window is no ground", {kPrimary}, {hidden(kEditor)}, 500, 250, floor_of(kPrimary)},
        {"a fullscreen window is no ground and hides what it covers",
            {kPrimary},
            {kEditor, fullscreen(window(7, {0, 0, 1280, 800}))},
            500,
            250,
            floor_of(kPrimary)},
        {"a dialog carries",
            {kPrimary},
            {window(8, {300, 200, 300, 200}, DesktopWindowKind::dialog)},
            400,
            100,
            Ground{200, 300, 600, 8}},
        {"a side dock is no ground",
            {kPrimary},
            {window(9, {0, 200, 60, 560}, DesktopWindowKind::dock)},
            30,
            100,
            floor_of(kPrimary)},
        {"a desktop window is neither ground nor cover",
            {kPrimary},
            {kEditor, window(10, {0, 0, 1280, 800}, DesktopWindowKind::desktop)},
            500,
            250,
            editor_top},
        {"an edge above the screen is out of reach",
            {kPrimary},
            {window(11, {200, -20, 600, 400})},
            500,
            -40,
            floor_of(kPrimary)},
        {"an edge inside the task bar is no ground",
            {kPrimary},
            {window(12, {200, 770, 600, 400})},
            500,
            700,
            floor_of(kPrimary)},
        {"already in the task bar: nothing below that is not through it", {kPrimary}, {}, 500, 780, std::nullopt},
        {"mixed heights: the tall monitor's own bottom", {kPrimary, kTallRight}, {}, 1500, 900, floor_of(kTallRight)},
        {"mixed heights: under the short monitor is off every screen",
            {kPrimary, kTallRight},
            {},
            600,
            900,
            std::nullopt},
        {"mixed heights: the short monitor keeps its task bar",
            {kPrimary, kTallRight},
            {},
            600,
            500,
            floor_of(kPrimary)},
        {"a window across two monitors: hidden by the task bar on one",
            {kPrimary, kTallRight},
            {window(13, {1000, 780, 800, 200})},
            1100,
            700,
            floor_of(kPrimary)},
        {"a window across two monitors: carries on the other, up to the monitor's edge",
            {kPrimary, kTallRight},
            {window(13, {1000, 780, 800, 200})},
            1400,
            700,
            Ground{780, 1280, 1800, 13}},
        {"stacked monitors: the upper one's task bar", {kPrimary, kBelow}, {}, 300, 500, floor_of(kPrimary)},
        {"stacked monitors: the lower one's bottom", {kPrimary, kBelow}, {}, 300, 1000, floor_of(kBelow)},
        {"beside every monitor", {kPrimary}, {}, -50, 100, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ground = ground_below(row.monitors, row.windows, row.feet_x, row.feet_y);
        // Must be fatal: the checks below dereference row.expected, which is only valid once both
        // sides agree. A mismatch ends the test, so later rows do not run.
        ASSERT_EQ(ground.has_value(), row.expected.has_value());
        if (ground) {
            EXPECT_DOUBLE_EQ(ground->y, row.expected->y);
            EXPECT_DOUBLE_EQ(ground->left, row.expected->left);
            EXPECT_DOUBLE_EQ(ground->right, row.expected->right);
            EXPECT_EQ(ground->window, row.expected->window);
        }
    }
}

} // namespace
} // namespace velquin
