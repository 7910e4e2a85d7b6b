/*
 * Checks the steps that prepare a figure's picture for showing: cleaning its edges, replacing
 * see-through pixels with a key colour, scaling, sizing the stage, shifting and cropping.
 * Threshold rules run as tables of named rows on tiny images, with values on both sides of each
 * limit, and SCOPED_TRACE puts the row's name into a failure message. Several functions return the
 * very same image when there is nothing to do, and is_same tells that apart from an equal copy.
 * Scaling includes the fringe cleaning, so its output must pass through that step unchanged.
 */
#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "test_images.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velquin::render
{
namespace
{

// A single pixel has no neighbours, so a row's result depends on that pixel's own values alone.
Image one_pixel(Rgba p)
{
    return Image(1, 1, p);
}

TEST(RemoveSoftAlpha, ThresholdsAndModes)
{
    struct Row {
        const char* name;
        std::uint8_t alpha;
        int min_alpha;
        bool keep_soft;
        std::uint8_t expected;
    };
    // Hard mode cuts at a fixed 80 and leaves only 0 or 255. Soft mode clears alpha below
    // min_alpha and keeps the rest as it is, so alpha 50 with min_alpha 24 is lost in hard mode
    // but would survive in soft mode.
    const std::vector<Row> rows = {
        {"hard: 79 is cleared", 79, 16, false, 0},
        {"hard: 80 becomes opaque", 80, 16, false, 255},
        {"hard: min_alpha is ignored", 50, 24, false, 0},
        {"hard: 0 stays", 0, 16, false, 0},
        {"soft: below min_alpha is cleared", 23, 24, true, 0},
        {"soft: min_alpha itself stays", 24, 24, true, 24},
        {"soft: default min_alpha 16", 15, 16, true, 0},
        {"soft: 16 stays", 16, 16, true, 16},
        {"soft: opaque stays", 255, 16, true, 255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Image out = _remove_soft_alpha(one_pixel({7, 8, 9, row.alpha}), row.min_alpha, row.keep_soft);
        // Only alpha changes; the colour stays even under a cleared pixel.
        EXPECT_EQ(out.pixel(0, 0), (Rgba{7, 8, 9, row.expected}));
    }
    const Image clean = one_pixel({7, 8, 9, 255});
    EXPECT_FALSE(_remove_soft_alpha(clean, 16, true).is_same(clean)); // always a new image
}

TEST(RemoveSoftAlpha, KeepSoftAlphaSwitchDecidesTheEdges)
{
    // The text is trimmed and compared without regard to case. Only certain words switch it on:
    // "2" is a nonzero number and still counts as off, as do empty and unset values.
    const std::vector<std::pair<std::optional<std::string>, bool>> rows = {
        {std::nullopt, false},
        {"1", true},
        {" Yes\t", true},
        {"ON", true},
        {"y", true},
        {"true", true},
        {"off", false},
        {"0", false},
        {"2", false},
        {"", false},
    };
    // Alpha 50 lies between the soft limit 16 and the hard cut 80, so this one pixel shows which
    // mode ran.
    const Image soft = one_pixel({1, 2, 3, 50});
    for (const auto& [value, keep] : rows) {
        SCOPED_TRACE(value.value_or("(unset)"));
        // Both overloads must agree; a null C string, as getenv returns for an unset variable,
        // matches the empty optional.
        EXPECT_EQ(keep_soft_alpha_switch(value ? value->c_str() : nullptr), keep);
        EXPECT_EQ(keep_soft_alpha_switch(value), keep);
        EXPECT_EQ(_remove_soft_alpha(soft, 16, keep_soft_alpha_switch(value)).pixel(0, 0).a, keep ? 50 : 0);
    }
}

TEST(RemoveDarkAlphaFringe, ClearsOnlyDarkTranslucentPixels)
{
    struct Row {
        const char* name;
        Rgba pixel;
        bool cleared;
    };
    // A visible pixel is cleared if its alpha is below 22, if alpha is below 190 and the colour
    // mean below 42, or if alpha is below 110 and the mean below 80. The mean is not rounded
    // first: (42 + 42 + 41) / 3 = 41.67 is still below 42.
    const std::vector<Row> rows = {
        {"dark and half transparent", {10, 10, 10, 150}, true},
        {"mid grey needs a below 110", {60, 60, 60, 150}, false},
        {"bright but nearly invisible", {250, 250, 250, 21}, true},
        {"a 22 stays", {250, 250, 250, 22}, false},
        {"opaque black stays", {0, 0, 0, 255}, false},
        {"transparent stays", {0, 0, 0, 0}, false},
        {"mean exactly 42 stays", {42, 42, 42, 150}, false},
        {"mean just below 42", {42, 42, 41, 189}, true},
        {"dark at a 190 stays", {0, 0, 0, 190}, false},
        {"mean just below 80 at a 109", {80, 80, 79, 109}, true},
        {"mean 80 at a 109 stays", {80, 80, 80, 109}, false},
        {"mean below 80 at a 110 stays", {50, 50, 50, 110}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Image out = _remove_dark_alpha_fringe(one_pixel(row.pixel));
        Rgba expected = row.pixel;
        if (row.cleared) {
            expected.a = 0;
        }
        EXPECT_EQ(out.pixel(0, 0), expected);
    }
}

TEST(RemoveDarkAlphaFringe, ReturnsTheSameImageWhenNothingChanges)
{
    // None of these pixels meets a clearing rule: one is already transparent, the one at alpha 100
    // has mean 90, and the rest are opaque.
    Image image(3, 2, {200, 200, 200, 255});
    image.set_pixel(1, 1, {0, 0, 0, 0});
    image.set_pixel(2, 0, {90, 90, 90, 100});
    const Image out = _remove_dark_alpha_fringe(image);
    EXPECT_TRUE(out.is_same(image));

    // A scan that stopped early would miss this pixel and hand back the input.
    image.set_pixel(2, 1, {5, 5, 5, 100}); // one offending pixel, last in the buffer
    const Image changed = _remove_dark_alpha_fringe(image);
    EXPECT_FALSE(changed.is_same(image));
    EXPECT_EQ(changed.pixel(2, 1), (Rgba{5, 5, 5, 0}));
    EXPECT_EQ(image.pixel(2, 1), (Rgba{5, 5, 5, 100})); // input untouched
    EXPECT_EQ(changed.pixel(2, 0), (Rgba{90, 90, 90, 100}));
}

TEST(ParseHexRgb, AcceptsOnlySevenCharacterHash)
{
    // This is also the default of the second argument, which the calls below leave out.
    const Rgb fallback{1, 2, 3};
    EXPECT_EQ(_parse_hex_rgb("  #FFa000 \n"), (Rgb{255, 160, 0}));
    EXPECT_EQ(_parse_hex_rgb("#000000"), (Rgb{0, 0, 0}));
    EXPECT_EQ(_parse_hex_rgb("#01020"), fallback);
    EXPECT_EQ(_parse_hex_rgb("#zz0000"), fallback);
    // A lenient number parser would take the plus sign, so both characters of a pair must be hex
    // digits. The next row has the right length but no hash.
    EXPECT_EQ(_parse_hex_rgb("#+f0000"), fallback);
    EXPECT_EQ(_parse_hex_rgb("ff00000"), fallback);
    EXPECT_EQ(_parse_hex_rgb(""), fallback);
    EXPECT_EQ(_parse_hex_rgb("#abc", {9, 9, 9}), (Rgb{9, 9, 9}));
}

TEST(ChromaKeyImage, ThresholdIsClampedAndResultIsOpaque)
{
    // The alphas sit at both ends of the clamped range 1 to 254. Below the threshold a pixel takes
    // the key colour, otherwise it keeps its own, and both come out opaque. Clamping therefore
    // means that alpha 0 is keyed and alpha 255 kept whatever threshold is passed.
    Image frame(4, 1);
    frame.set_pixel(0, 0, {10, 20, 30, 0});
    frame.set_pixel(1, 0, {10, 20, 30, 1});
    frame.set_pixel(2, 0, {10, 20, 30, 253});
    frame.set_pixel(3, 0, {10, 20, 30, 254});
    const Rgba key{1, 2, 3, 255};
    const Rgba own{10, 20, 30, 255};
    struct Row {
        const char* name;
        int threshold;
        std::vector<Rgba> expected;
    };
    const std::vector<Row> rows = {
        {"0 acts as 1", 0, {key, own, own, own}},
        {"300 acts as 254", 300, {key, key, key, own}},
        {"254", 254, {key, key, key, own}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Image out = _chroma_key_image(frame, "#010203", row.threshold);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(out.pixel(x, 0), row.expected[static_cast<std::size_t>(x)]) << "x=" << x;
        }
    }
    // The defaults are threshold 145 and key #010203: alpha 144 is keyed, 145 is kept. A key that
    // cannot be parsed falls back to the same colour.
    const Image defaults = _chroma_key_image(one_pixel({9, 9, 9, 144}));
    EXPECT_EQ(defaults.pixel(0, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(_chroma_key_image(one_pixel({9, 9, 9, 145})).pixel(0, 0), (Rgba{9, 9, 9, 255}));
    EXPECT_EQ(_chroma_key_image(one_pixel({9, 9, 9, 0}), "#FF00ff").pixel(0, 0), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(_chroma_key_image(one_pixel({9, 9, 9, 0}), "magenta").pixel(0, 0), (Rgba{1, 2, 3, 255}));
}

TEST(ResizeHeight, WidthRoundsHalfToEvenAndFringeIsCleaned)
{
    const Image tall = testing::pattern_image(101, 200);
    // The width follows the height ratio: 101 * 100 / 200 = 50.5.
    const Image out = _resize_height(tall, 100);
    EXPECT_EQ(out.width(), 50); // 50.5 rounds to even
    EXPECT_EQ(out.height(), 100);
    // Scaling mixes edge pixels into new translucent ones, so the cleaning has to come after it.
    EXPECT_TRUE(_remove_dark_alpha_fringe(out).is_same(out)); // nothing left to clean
    EXPECT_EQ(_resize_height(testing::pattern_image(103, 200), 100).width(), 52); // 51.5 -> 52
    // 1 * 10 / 300 = 0.03 would round to a width of 0.
    EXPECT_EQ(_resize_height(testing::pattern_image(1, 300), 10).width(), 1); // never below 1

    // With height 0 there is no ratio to scale by, so the image comes back as it is.
    const Image flat(5, 0);
    EXPECT_TRUE(_resize_height(flat, 40).is_same(flat));
}

TEST(BuildStage, AddsRoomAboveAndAMinimumWidth)
{
    // The stage is the figure width plus 8, at least 72, by the height times 1.12. Width 10 gives
    // 18 and is raised to 72; 64 + 8 meets the minimum exactly.
    EXPECT_EQ(_build_stage(100, 100), std::make_pair(108, 112));
    EXPECT_EQ(_build_stage(10, 50), std::make_pair(72, 56));
    EXPECT_EQ(_build_stage(64, 160), std::make_pair(72, 179)); // 179.2 truncated
}

TEST(ShiftRgbaCanvas, MovesInsideTheFrameAndLosesRowsPastTheEdge)
{
    // Each row has its own shade, so it can be followed to its new place; alpha 128 shows that
    // rows are copied, not mixed.
    Image image(1, 3);
    image.set_pixel(0, 0, {1, 1, 1, 255});
    image.set_pixel(0, 1, {2, 2, 2, 128});
    image.set_pixel(0, 2, {3, 3, 3, 255});
    EXPECT_TRUE(_shift_rgba_canvas(image, 0).is_same(image));

    const Image down = _shift_rgba_canvas(image, 1);
    EXPECT_EQ(down.pixel(0, 0), (Rgba{}));
    EXPECT_EQ(down.pixel(0, 1), (Rgba{1, 1, 1, 255}));
    EXPECT_EQ(down.pixel(0, 2), (Rgba{2, 2, 2, 128}));

    const Image up = _shift_rgba_canvas(image, -1);
    EXPECT_EQ(up.pixel(0, 0), (Rgba{2, 2, 2, 128}));
    EXPECT_EQ(up.pixel(0, 1), (Rgba{3, 3, 3, 255}));
    EXPECT_EQ(up.pixel(0, 2), (Rgba{}));

    // A shift larger than the height is allowed and leaves a blank canvas.
    const Image gone = _shift_rgba_canvas(image, 5);
    EXPECT_FALSE(alpha_bounding_box(gone).has_value());
}

TEST(CropNonEmptyArea, CropsToAlphaAndKeepsEmptyImages)
{
    Image image(5, 4, {50, 50, 50, 0});
    const Image empty_result = _crop_non_empty_area(image);
    EXPECT_TRUE(empty_result.is_same(image));
    // Faint alphas count too. The box covers x 1 to 3 and y 1 to 2, so source (1, 2) moves to (0,
    // 1) and (3, 1) to (2, 0).
    image.set_pixel(1, 2, {1, 2, 3, 4});
    image.set_pixel(3, 1, {5, 6, 7, 8});
    const Image cropped = _crop_non_empty_area(image);
    ASSERT_EQ(cropped.width(), 3);
    ASSERT_EQ(cropped.height(), 2);
    EXPECT_EQ(cropped.pixel(0, 1), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(cropped.pixel(2, 0), (Rgba{5, 6, 7, 8}));
}

} // namespace
} // namespace velquin::render
