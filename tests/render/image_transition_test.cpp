/*
 * Checks two ways to get from one pose's frame to the next: a hard switch at the midpoint with a
 * one-pixel hop, and a blend that is either plain or masked by the silhouettes. The switch is
 * tested on frames of three pixels, where shade tells which pose is shown and row tells the hop.
 * The blend is tested at its ends, on parts that belong to one pose only, and against the same
 * rules run in Pillow. Progress outside 0 to 1 counts as the nearer end.
 */
#include "pillow_oracle.hpp"
#include "render/image_ops.hpp"
#include "render/image_transition.hpp"
#include "test_images.hpp"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace velquin::render
{
namespace
{

// A 1 x 3 frame whose middle row is the figure, so a one-pixel hop is visible.
Image marked_frame(std::uint8_t shade)
{
    // Starting in the middle leaves one free row above and one below, so a hop either way stays on
    // the canvas.
    Image image(1, 3);
    image.set_pixel(0, 1, {shade, shade, shade, 255});
    return image;
}

// Row of the only opaque pixel.
int figure_row(const Image& image)
{
    // Returns -1 when nothing is visible, which matches no expected row.
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(0, y).a != 0) {
            return y;
        }
    }
    return -1;
}

TEST(PoseSwitchTransition, SwitchesAtTheMidpointAndHopsWhileTheArcRoundsToOne)
{
    const Image previous = marked_frame(100);
    const Image next = marked_frame(200);
    struct Row {
        const char* name;
        double progress;
        const char* previous_action;
        const char* next_action;
        std::uint8_t shade;
        int row;
    };
    // The hop fits sin(pi * progress) rounded to whole pixels: 0.31 at progress 0.1 gives 0, 0.81
    // at 0.3 gives 1. It goes up, that is to a smaller row, unless either action is sleep. Clamped
    // progress lands on an end, where the arc is 0 and the figure stays in row 1.
    const std::vector<Row> rows = {
        {"0.49 shows previous one pixel higher", 0.49, "rest", "wave", 100, 0},
        {"0.5 shows next one pixel higher", 0.5, "rest", "wave", 200, 0},
        {"sleep hops down", 0.5, "rest", "sleep", 200, 2},
        {"sleep as previous action too", 0.3, "sleep", nullptr, 100, 2},
        {"0.1 has no hop", 0.1, "rest", "wave", 100, 1},
        {"0.9 has no hop", 0.9, "rest", "wave", 200, 1},
        {"arc exactly 0.5 rounds to even", 1.0 / 6.0, nullptr, nullptr, 100, 1},
        {"progress is clamped", 7.0, "rest", "wave", 200, 1},
        {"negative progress is clamped", -1.0, "rest", "wave", 100, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null name has to become an empty optional, since a string_view must not be built from
        // a null pointer.
        std::optional<std::string_view> pa;
        std::optional<std::string_view> na;
        if (row.previous_action) {
            pa = row.previous_action;
        }
        if (row.next_action) {
            na = row.next_action;
        }
        const Image out = _pose_switch_transition_images(previous, next, row.progress, pa, na);
        EXPECT_EQ(figure_row(out), row.row);
        EXPECT_EQ(out.pixel(0, figure_row(out)).r, row.shade);
    }
}

TEST(BlendTransition, EndsReturnTheFramesThemselves)
{
    const Image previous = testing::pattern_image(6, 5, 1);
    const Image next = testing::pattern_image(6, 5, 2);
    for (bool masked : {false, true}) {
        // At the ends the frame itself comes back, not an equal copy, in both modes.
        EXPECT_TRUE(_blend_transition_images(previous, next, 0.0, masked).is_same(previous));
        EXPECT_TRUE(_blend_transition_images(previous, next, -3.0, masked).is_same(previous));
        EXPECT_TRUE(_blend_transition_images(previous, next, 1.0, masked).is_same(next));
        EXPECT_TRUE(_blend_transition_images(previous, next, 1.5, masked).is_same(next));
    }
    // The widths 6 and 5 differ; frames are not scaled or padded to fit.
    EXPECT_THROW(_blend_transition_images(previous, Image(5, 5), 0.5, true), std::invalid_argument);
}

TEST(BlendTransition, SilhouettePartsOfOnlyOnePoseSwitchAtTheMidpoint)
{
    // Pixel 0: only in the next pose. Pixel 1: only in the previous pose.
    Image previous(2, 1);
    Image next(2, 1);
    next.set_pixel(0, 0, {200, 150, 100, 255});
    previous.set_pixel(1, 0, {90, 180, 250, 255});
    // Before the midpoint the part found only in the next pose stays hidden and the part found
    // only in the previous one keeps full strength. A plain mix at 0.3 would show pixel 0 as a
    // ghost with alpha 76.
    const Image early = _blend_transition_images(previous, next, 0.3, true);
    EXPECT_EQ(early.pixel(0, 0).a, 0);
    EXPECT_EQ(early.pixel(1, 0), (Rgba{90, 180, 250, 255}));
    // Past the midpoint the two parts swap roles at once.
    const Image late = _blend_transition_images(previous, next, 0.6, true);
    EXPECT_EQ(late.pixel(0, 0), (Rgba{200, 150, 100, 255}));
    EXPECT_EQ(late.pixel(1, 0).a, 0);
}

TEST(BlendTransition, MatchesTheRulesWrittenWithPillow)
{
    // Two overlapping figures with different colours and shapes; the reference follows the same rules with
    // Pillow's blend, difference, grey, point, GaussianBlur and composite.
    const Image previous = testing::pattern_image(29, 23, 31);
    Image next = testing::pattern_image(29, 23, 32);
    // The box is 29 by 23 again, as the blend needs equal sizes. The picture moves two pixels
    // right and one up, and the uncovered edge becomes transparent.
    next = crop(next, {-2, 1, 27, 24}); // shift so silhouettes only partly overlap
    testing::PillowOracle oracle;
    const std::string prev_path = oracle.input(previous);
    const std::string next_path = oracle.input(next);
    struct Row {
        double alpha;
        bool masked;
    };
    // The masked rows 0.49 and 0.5 sit on either side of the switch, where a wrong comparison
    // would show.
    const std::vector<Row> rows = {{0.3, false}, {0.75, false}, {0.2, true}, {0.49, true}, {0.5, true}, {0.8, true}};
    std::vector<std::size_t> jobs;
    // Jobs are added in row order, so jobs[i] belongs to rows[i] in the loop after run().
    for (const Row& row : rows) {
        std::ostringstream job;
        job << "{\"op\": \"blend_transition\", \"in\": \"" << prev_path << "\", \"next\": \"" << next_path
            << "\", \"alpha\": " << row.alpha << ", \"masked\": " << (row.masked ? "true" : "false") << "}";
        jobs.push_back(oracle.add(job.str()));
    }
    oracle.run();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE((rows[i].masked ? "masked " : "plain ") + std::to_string(rows[i].alpha));
        const Image ours = _blend_transition_images(previous, next, rows[i].alpha, rows[i].masked);
        // No tolerance: each channel of each pixel must equal the reference, so rounding has to
        // match as well.
        EXPECT_EQ(testing::max_difference(ours, oracle.result(jobs[i])), 0);
    }
}

} // namespace
} // namespace velquin::render
