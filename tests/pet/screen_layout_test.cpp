#include "pet/screen_layout.hpp"
#include "support/fake_shell.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquin
{
namespace
{

// The figure of size 160: a footprint of 96 x 166. On today's 1280 x 800 screen its largest corner is (1184, 634)
// and its default corner (1060, 520).
constexpr int kW = 96;
constexpr int kH = 166;

Footprint at(double x, double y)
{
    return {x, y, kW, kH};
}

Monitor monitor(ScreenRect geometry, bool primary = false, std::optional<ScreenRect> available = std::nullopt)
{
    return {geometry, available.value_or(geometry), primary, 1.0};
}

ScreenLayout layout(std::vector<Monitor> monitors, ScreensMode mode = ScreensMode::all)
{
    auto made = ScreenLayout::from(std::move(monitors), mode);
    if (!made) {
        throw std::logic_error("a test layout needs a monitor");
    }
    return *made;
}

const ScreenRect kMain{0, 0, 1280, 800};

// Today's screen.
ScreenLayout single()
{
    return layout({monitor(kMain, true)});
}
// A second 1280 x 800 monitor right of the primary one.
ScreenLayout side_by_side()
{
    return layout({monitor(kMain, true), monitor({1280, 0, 1280, 800})});
}
// A second monitor under the primary one.
ScreenLayout stacked()
{
    return layout({monitor(kMain, true), monitor({0, 800, 1280, 800})});
}
// A primary monitor with a 40 px task bar at the bottom beside a taller 1920 x 1080 one; under the primary one lies
// a strip of the desktop that no monitor shows.
ScreenLayout different_sizes()
{
    return layout({monitor(kMain, true, ScreenRect{0, 0, 1280, 760}), monitor({1280, 0, 1920, 1080})});
}
// A 1920 x 1080 monitor left of the primary one and 200 px higher: negative coordinates.
ScreenLayout negative_origin()
{
    return layout({monitor({-1920, -200, 1920, 1080}), monitor(kMain, true)});
}
// Three in a row, the primary one on the left.
ScreenLayout three_in_a_row()
{
    return layout({monitor(kMain, true), monitor({1280, 0, 1280, 800}), monitor({2560, 0, 1280, 800})});
}
// The same with the right one unplugged.
ScreenLayout right_one_removed()
{
    return layout({monitor(kMain, true), monitor({1280, 0, 1280, 800})});
}

struct PlaceCase {
    const char* name;
    ScreenLayout screens;
    Footprint footprint;
    Position placed;
    bool valid_at_rest;
    bool valid_while_dragging;
};

TEST(ScreenLayout, WhereAStartOrSavedPositionOrADragsEndIsPut)
{
    const ScreenLayout primary_only = side_by_side().for_mode(ScreensMode::primary);
    const std::vector<PlaceCase> cases{
        // PET_SCREENS=primary: today's single-screen answers, whatever else is plugged in.
        {"primary: --x 1800 --y 400", primary_only, at(1800, 400), {1184, 400}, false, false},
        {"primary: saved beyond the screen", primary_only, at(5000, -300), {1184, 0}, false, false},
        {"primary: hanging off the left", primary_only, at(-50, 400), {0, 400}, false, false},
        {"primary: straddling the seam", primary_only, at(1250, 400), {1184, 400}, false, false},
        {"primary: on the screen", primary_only, at(500, 300), {500, 300}, true, true},
        {"one screen: --x 1800 --y 400", single(), at(1800, 400), {1184, 400}, false, false},
        {"one screen: saved beyond the screen", single(), at(5000, -300), {1184, 0}, false, false},
        // Two side by side.
        {"side by side: --x 1800 --y 400 stays", side_by_side(), at(1800, 400), {1800, 400}, true, true},
        {"side by side: off the far right edge", side_by_side(), at(2500, 400), {2464, 400}, false, true},
        {"side by side: off the bottom of the second", side_by_side(), at(1800, 700), {1800, 634}, false, true},
        {"side by side: across the seam, centre on the second",
            side_by_side(),
            at(1250, 400),
            {1280, 400},
            false,
            true},
        {"side by side: across the seam, centre on the first", side_by_side(), at(1200, 400), {1184, 400}, false, true},
        {"side by side: on no monitor goes to the primary", side_by_side(), at(5000, -300), {1184, 0}, false, false},
        // Stacked.
        {"stacked: on the lower one", stacked(), at(100, 900), {100, 900}, true, true},
        {"stacked: off the bottom of the lower one", stacked(), at(100, 1500), {100, 1434}, false, true},
        {"stacked: across, centre on the upper one", stacked(), at(100, 700), {100, 634}, false, true},
        // Different sizes, a task bar on the primary one.
        {"sizes: low on the tall monitor stays", different_sizes(), at(2000, 900), {2000, 900}, true, true},
        {"sizes: over the task bar is lifted", different_sizes(), at(500, 700), {500, 594}, false, true},
        {"sizes: in the dead strip goes to the primary", different_sizes(), at(1000, 950), {1000, 594}, false, false},
        {"sizes: dead strip, touching the tall one", different_sizes(), at(1250, 950), {1280, 914}, false, true},
        // Negative origin.
        {"left and higher: inside stays", negative_origin(), at(-1000, -150), {-1000, -150}, true, true},
        {"left and higher: off its left edge", negative_origin(), at(-2000, 0), {-1920, 0}, false, true},
        // Centre under the left monitor and left of the primary one; nearest is the left monitor (53 px away,
        // against 143 px).
        {"left and higher: below it, nearest wins", negative_origin(), at(-100, 850), {-100, 714}, false, true},
        // A monitor removed since the position was saved.
        {"removed: saved on the unplugged one", right_one_removed(), at(3000, 300), {1184, 300}, false, false},
    };
    for (const PlaceCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.screens.place(row.footprint), row.placed);
        EXPECT_EQ(row.screens.valid(row.footprint, false), row.valid_at_rest);
        EXPECT_EQ(row.screens.valid(row.footprint, true), row.valid_while_dragging);
        // Where it is put is a valid resting place, and putting it there again changes nothing.
        const Footprint placed{row.placed.first, row.placed.second, kW, kH};
        EXPECT_TRUE(row.screens.valid(placed, false));
        EXPECT_EQ(row.screens.place(placed), row.placed);
    }
}

struct DragCase {
    const char* name;
    ScreenLayout screens;
    Footprint footprint;
    Position dragged;
};

TEST(ScreenLayout, WhereADraggedWindowGoes)
{
    const std::vector<DragCase> cases{
        {"across the seam it follows", side_by_side(), at(1250, 400), {1250, 400}},
        {"half off the outer edge it follows", side_by_side(), at(2500, 400), {2500, 400}},
        {"past the outer edge one pixel stays on", side_by_side(), at(2600, 400), {2559, 400}},
        {"past the top-left corner", side_by_side(), at(-500, -500), {-95, -165}},
        {"into the dead strip, nearest is the primary", different_sizes(), at(900, 950), {900, 799}},
        {"into the dead strip, nearest is the tall one", different_sizes(), at(1100, 950), {1185, 950}},
        {"left and higher, past its top", negative_origin(), at(-1000, -600), {-1000, -365}},
        {"primary: kept fully on it", side_by_side().for_mode(ScreensMode::primary), at(1250, 400), {1184, 400}},
        {"primary: --x 1800", side_by_side().for_mode(ScreensMode::primary), at(1800, 400), {1184, 400}},
        {"primary: off the top-left", single().for_mode(ScreensMode::primary), at(-500, -500), {0, 0}},
    };
    for (const DragCase& row : cases) {
        SCOPED_TRACE(row.name);
        const Position dragged = row.screens.drag(row.footprint);
        EXPECT_EQ(dragged, row.dragged);
        EXPECT_TRUE(row.screens.valid({dragged.first, dragged.second, kW, kH}, true));
    }
}

struct RescueCase {
    const char* name;
    ScreenLayout screens;
    Footprint footprint;
    std::optional<Position> moved;
};

TEST(ScreenLayout, AMonitorRemovedOrResizedWhileThePetRuns)
{
    const std::vector<RescueCase> cases{
        {"still fully visible: stays", side_by_side(), at(1800, 400), std::nullopt},
        {"its monitor gone: onto the one left", single(), at(1800, 400), Position{1184, 400}},
        {"on the right one of three", three_in_a_row(), at(3000, 300), std::nullopt},
        // Not the primary one: the nearest that remains.
        {"the right one of three gone", right_one_removed(), at(3000, 300), Position{2464, 300}},
        {"its monitor shrank",
            layout({monitor(kMain, true), monitor({1280, 0, 1024, 600})}),
            at(2300, 500),
            Position{2208, 434}},
        {"a task bar appeared under it",
            layout({monitor(kMain, true, ScreenRect{0, 0, 1280, 760})}),
            at(500, 634),
            Position{500, 594}},
        {"primary: never moved", single().for_mode(ScreensMode::primary), at(1800, 400), std::nullopt},
    };
    for (const RescueCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.screens.rescue(row.footprint), row.moved);
    }
}

TEST(ScreenLayout, WhichMonitorIsTheScreenOfTheRules)
{
    const ScreenLayout two = side_by_side();
    struct Row {
        const char* name;
        double x;
        double y;
        int monitor_x;
    };
    const std::vector<Row> rows{
        {"on the first", 600, 400, 0},
        {"on the second", 1800, 400, 1280},
        {"on the seam belongs to the right one", 1280, 400, 1280},
        {"just left of the seam", 1279.5, 400, 0},
        {"above the second", 2000, -50, 1280},
        {"far left", -3000, 300, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(two.monitor_at(row.x, row.y).geometry.x, row.monitor_x);
    }
    // The footprint's centre decides, not its corner.
    EXPECT_EQ(two.monitor_of(at(1200, 400)).geometry.x, 0);
    EXPECT_EQ(two.monitor_of(at(1240, 400)).geometry.x, 1280);
    // Mirrored monitors: the primary one, wherever it is listed.
    const ScreenLayout mirrored = layout({monitor(kMain), monitor(kMain, true, ScreenRect{0, 30, 1280, 770})});
    EXPECT_EQ(mirrored.monitor_at(600, 400).available.y, 30);
}

TEST(ScreenLayout, RestingCornerOnThePrimaryMonitor)
{
    struct Row {
        const char* name;
        ScreenLayout screens;
        int margin_width;
        int margin_height;
        Position corner;
    };
    const std::vector<Row> rows{
        {"start on today's screen", single(), 160, 160, {1060, 520}},
        {"way back on today's screen", single(), kW, kH, {1124, 514}},
        {"a monitor left of the primary changes nothing", negative_origin(), 160, 160, {1060, 520}},
        {"task bar at the bottom", different_sizes(), kW, kH, {1124, 474}},
        {"primary on the right", layout({monitor(kMain), monitor({1280, 0, 1920, 1080}, true)}), 160, 160, {2980, 800}},
        {"a screen smaller than the margins", layout({monitor({0, 0, 120, 150}, true)}), 160, 160, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.screens.home(row.margin_width, row.margin_height, at(0, 0)), row.corner);
    }
}

TEST(ScreenLayout, MonitorListIsNormalised)
{
    EXPECT_FALSE(ScreenLayout::from({}).has_value());
    EXPECT_FALSE(ScreenLayout::from({monitor({0, 0, 0, 800}, true)}).has_value());

    // Without a primary flag the first monitor is primary; an empty geometry is dropped; an empty usable area is
    // the whole monitor; the primary monitor is listed first, the others keep their order.
    const ScreenLayout unflagged =
        layout({monitor({0, 0, 800, 600}), monitor({800, 0, 0, 0}), Monitor{{800, 0, 640, 480}, {}, false, 2.0}});
    ASSERT_EQ(unflagged.monitors().size(), 2u);
    EXPECT_EQ(unflagged.primary().geometry, (ScreenRect{0, 0, 800, 600}));
    EXPECT_EQ(unflagged.monitors()[1].available, (ScreenRect{800, 0, 640, 480}));
    EXPECT_DOUBLE_EQ(unflagged.monitors()[1].device_pixel_ratio, 2.0);

    const ScreenLayout flagged_last = layout({monitor({0, 0, 800, 600}),
        monitor({-800, 0, 800, 600}),
        monitor({800, 0, 800, 600}, true),
        monitor({1600, 0, 800, 600}, true)});
    std::vector<int> order;
    for (const Monitor& m : flagged_last.monitors()) {
        order.push_back(m.geometry.x);
        EXPECT_EQ(m.primary, m.geometry.x == 800);
    }
    EXPECT_EQ(order, (std::vector<int>{800, 0, -800, 1600}));

    const ScreenLayout primary_mode = flagged_last.for_mode(ScreensMode::primary);
    EXPECT_EQ(primary_mode.mode(), ScreensMode::primary);
    ASSERT_EQ(primary_mode.monitors().size(), 1u);
    EXPECT_EQ(primary_mode.primary().geometry.x, 800);
    // Built for `primary` straight away: the same.
    EXPECT_EQ(layout({monitor(kMain), monitor({1280, 0, 1280, 800}, true)}, ScreensMode::primary).monitors(),
        std::vector<Monitor>{monitor({1280, 0, 1280, 800}, true)});
}

TEST(ScreenLayout, ShellThatKnowsOnlyItsScreenSize)
{
    testing::FakeShell shell;
    shell.screen = std::pair{1024, 768};
    const auto screens = shell.screens();
    ASSERT_TRUE(screens.has_value());
    ASSERT_EQ(screens->monitors().size(), 1u);
    EXPECT_EQ(screens->primary(), (Monitor{{0, 0, 1024, 768}, {0, 0, 1024, 768}, true, 1.0}));
    // Its rules are today's: the window kept on that one screen.
    EXPECT_EQ(screens->place(at(1800, 400)), (Position{928, 400}));

    shell.screen.reset();
    EXPECT_FALSE(shell.screens().has_value());
}

} // namespace
} // namespace velquin
