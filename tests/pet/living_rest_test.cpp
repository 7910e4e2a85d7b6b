// Living rest: the breathing and the gaze move in whole pixels, ease toward the pointer, and the frame loop is told
// of every change in time (never late), so a sleeping loop shows what a loop ticking every frame shows.

#include "pet/living_rest.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace velquin
{
namespace
{

using render::LivingOffsets;

TEST(LivingRest, NoStepComesBeforeTheAnnouncedChangeAndTheGazeReachesEachSide)
{
    struct Aim {
        double at;
        double x;
        double y;
    };
    const std::vector<Aim> aims = {{0.5, 1.0, 0.0}, {2.0, -1.0, 0.3}, {3.1, 0.1, -1.0}, {4.4, 0.0, 1.0}, {5.5, 0, 0}};
    for (const int size : {160, 320}) {
        SCOPED_TRACE(size);
        LivingRest living(true, size, 10.0);
        const int a = size / 160;
        double checkpoint = 10.0;
        double announced = living.next_change(checkpoint);
        LivingOffsets seen = living.offsets(checkpoint);
        int min_x = 0, max_x = 0, min_y = 0, max_y = 0, max_rise = 0, min_rise = 99;
        std::size_t next_aim = 0;
        for (int ms = 1; ms <= 7000; ++ms) {
            const double t = 10.0 + ms / 1000.0;
            if (next_aim < aims.size() && t >= 10.0 + aims[next_aim].at) {
                living.aim(t, aims[next_aim].x, aims[next_aim].y);
                ++next_aim;
                seen = living.offsets(t);
                announced = living.next_change(t);
                continue;
            }
            const LivingOffsets now = living.offsets(t);
            if (!(now == seen)) {
                ASSERT_GE(t, announced) << "a step at " << t << " was announced for " << announced;
                seen = now;
            }
            if (t >= announced) {
                announced = living.next_change(t);
                EXPECT_GE(announced, t);
            }
            min_x = std::min(min_x, now.head_x);
            max_x = std::max(max_x, now.head_x);
            min_y = std::min(min_y, now.head_y);
            max_y = std::max(max_y, now.head_y);
            min_rise = std::min(min_rise, now.rise);
            max_rise = std::max(max_rise, now.rise);
        }
        EXPECT_EQ(min_rise, 0);
        EXPECT_EQ(max_rise, a);
        EXPECT_EQ(max_x, 2 * a);
        EXPECT_EQ(min_x, -2 * a);
        EXPECT_EQ(min_y, -a);
        EXPECT_EQ(max_y, a);
        EXPECT_EQ(living.offsets(17.0).head_x, 0) << "the head comes back when the pointer goes";
    }
}

TEST(LivingRest, TheHeadEasesTowardThePointerAndThePointerIsReadSeldomWhenFar)
{
    LivingRest living(true, 160, 0.0);
    living.aim(1.0, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(living.pointer_due(), 1.1);
    EXPECT_EQ(living.offsets(1.03).head_x, 0) << "not at once";
    EXPECT_EQ(living.offsets(1.15).head_x, 1);
    EXPECT_EQ(living.offsets(1.6).head_x, 2);
    living.aim(2.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(living.pointer_due(), 2.25);
    // Quiet: a far pointer is looked for only when the caller reads it anyway; a near one as often as ever.
    living.aim(3.0, 0.0, 0.0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(living.pointer_due(), std::numeric_limits<double>::infinity());
    EXPECT_GT(living.next_change(3.0), 3.0) << "the breath still steps";
    living.aim(3.0, 0.5, 0.0, std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(living.pointer_due(), 3.1);
}

TEST(LivingRest, OffChangesNothingAndOnlyTheCalmPosesLive)
{
    LivingRest off(false, 160, 0.0);
    off.aim(0.0, 1.0, 1.0);
    EXPECT_FALSE(off.applies("rest"));
    render::RendererFrame frame{render::Image(20, 40, {1, 1, 1, 0})};
    for (const double t : {0.0, 0.9, 1.8, 2.5}) {
        EXPECT_TRUE(off.offsets(t).none());
        EXPECT_TRUE(off.apply(frame, t).image.is_same(frame.image));
    }
    LivingRest on(true, 160, 0.0);
    for (const char* pose : {"rest", "look", "breathe", "glance"}) {
        EXPECT_TRUE(on.applies(pose)) << pose;
    }
    for (const char* action : {"wave", "blink", "sleep", "drag", "talk", "mouse_watch"}) {
        EXPECT_FALSE(on.applies(action)) << action;
    }
}

TEST(LivingRest, TheSamePictureAndOffsetsGiveTheSameImageObject)
{
    LivingRest living(true, 160, 0.0);
    render::Image pose(10, 30, {1, 1, 1, 0});
    for (int y = 5; y < 30; ++y) {
        pose.set_pixel(4, y, {200, 10, 10, 255});
    }
    const render::RendererFrame frame{pose};
    const double up = 1.8; // the top of the breath
    const render::RendererFrame first = living.apply(frame, up);
    EXPECT_FALSE(first.image.is_same(pose));
    EXPECT_TRUE(living.apply(frame, up + 0.01).image.is_same(first.image));
    EXPECT_TRUE(living.apply(frame, 0.0).image.is_same(pose)) << "at the bottom of the breath: the pose itself";

    // Another pose for a moment (a blink) and back: the first pose's pictures were kept; after a long while of
    // another pose they are gone, and the picture is drawn again.
    const render::RendererFrame blink{render::Image(10, 30, {2, 2, 2, 0})};
    const render::RendererFrame glance{render::Image(10, 30, {3, 3, 3, 0})};
    for (int i = 0; i < 3; ++i) {
        living.apply(blink, up);
    }
    EXPECT_TRUE(living.apply(frame, up).image.is_same(first.image)) << "kept across a blink";
    for (int i = 0; i < 20; ++i) {
        living.apply(glance, up);
    }
    const render::RendererFrame again = living.apply(frame, up);
    EXPECT_FALSE(again.image.is_same(first.image)) << "kept through a long other pose";
    EXPECT_TRUE(again.image.same_pixels(first.image));
}

/// A 12 × 40 stage with a figure from row 10 to 39: one opaque column at x = 5, a marked head row and feet row.
render::Image stick_figure()
{
    render::Image image(12, 40, {1, 1, 1, 0});
    for (int y = 10; y < 40; ++y) {
        image.set_pixel(5, y, {100, 100, 100, 255});
    }
    image.set_pixel(5, 10, {255, 0, 0, 255});
    image.set_pixel(5, 39, {0, 0, 255, 255});
    return image;
}

TEST(LivingPose, MovesHeadAndChestByWholePixelsAndKeepsTheFeet)
{
    const render::Image pose = stick_figure();
    const render::FigureRows rows = render::figure_rows(pose);
    EXPECT_EQ(rows.top, 10);
    EXPECT_EQ(rows.bottom, 40);
    struct Row {
        const char* name;
        LivingOffsets offsets;
        int head_x;
        int head_y;
    };
    for (const Row& row : std::vector<Row>{{"rise", {1, 0, 0}, 5, 9},
             {"rise two", {2, 0, 0}, 5, 8},
             {"right", {0, 2, 0}, 7, 10},
             {"left up", {0, -2, -1}, 3, 9},
             {"down and rise", {1, 0, 1}, 5, 10}}) {
        SCOPED_TRACE(row.name);
        const render::Image living = render::living_pose(pose, rows, row.offsets);
        EXPECT_EQ(living.pixel(row.head_x, row.head_y), (render::Rgba{255, 0, 0, 255}));
        EXPECT_EQ(living.pixel(5, 39), (render::Rgba{0, 0, 255, 255})) << "the feet stay";
        EXPECT_EQ(living.pixel(0, 0), (render::Rgba{1, 1, 1, 0})) << "the background keeps its colour";
        // Only whole pixels of the pose: every pixel is one the pose has.
        for (int y = 0; y < living.height(); ++y) {
            for (int x = 0; x < living.width(); ++x) {
                const render::Rgba p = living.pixel(x, y);
                EXPECT_TRUE(p.a == 0 || p.a == 255) << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace velquin
