/*
 * Pins the pixel arithmetic of the image operations down to single byte values: cropping,
 * compositing, pasting through a mask, grey conversion, blending and per-channel work. Two tests
 * compare with Pillow: they add jobs as JSON text, call run() once and then fetch each result by
 * its job number, so the order add, run, read matters. The others use images of a few pixels whose
 * results can be worked out by hand. Boxes are left, top, right, bottom, with the last two
 * exclusive.
 */
#include "pillow_oracle.hpp"
#include "render/image_ops.hpp"
#include "test_images.hpp"

#include <gtest/gtest.h>

namespace velquin::render
{
namespace
{

TEST(ImageOps, CropOutsideTheImageIsTransparentAndBoundingBoxIsExclusive)
{
    // The background has colour but alpha 0, so the box must come from alpha alone; an alpha of 1
    // already counts as visible.
    Image image(4, 3, {10, 20, 30, 0});
    image.set_pixel(1, 1, {1, 2, 3, 1});
    image.set_pixel(2, 2, {4, 5, 6, 255});
    const std::optional<Box> box = alpha_bounding_box(image);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (Box{1, 1, 3, 3}));
    EXPECT_FALSE(alpha_bounding_box(Image(3, 3, {255, 255, 255, 0})));

    // The box is 3 by 3 and starts at (-1, 1), so output (x, y) reads source (x - 1, y + 1): (2,
    // 0) is the faint pixel at (1, 1), and (1, 2) would be row 3 of a 3-row image.
    const Image cut = crop(image, {-1, 1, 2, 4});
    ASSERT_EQ(cut.width(), 3);
    ASSERT_EQ(cut.height(), 3);
    EXPECT_EQ(cut.pixel(0, 0), (Rgba{})); // left of the image
    EXPECT_EQ(cut.pixel(1, 0), (Rgba{10, 20, 30, 0})); // inside: colour kept
    EXPECT_EQ(cut.pixel(2, 0), (Rgba{1, 2, 3, 1}));
    EXPECT_EQ(cut.pixel(1, 2), (Rgba{})); // below the image
    // Right 1 lies left of 2: an inverted box is an error, not an empty image.
    EXPECT_THROW(crop(image, {2, 0, 1, 1}), std::invalid_argument);

    GrayImage mask(5, 4);
    mask.at(3, 2) = 1;
    EXPECT_EQ(bounding_box(mask), (Box{3, 2, 4, 3}));
}

TEST(ImageOps, AlphaCompositeMatchesPillowAndClipsNegativePositions)
{
    // At (5, 3) the source ends at (16, 12), inside 19 by 13, so this part tests the mixing
    // without clipping.
    const Image destination = testing::pattern_image(19, 13, 21);
    const Image source = testing::pattern_image(11, 9, 22);
    testing::PillowOracle oracle;
    const std::string dst_path = oracle.input(destination);
    const std::string src_path = oracle.input(source);
    const std::size_t job = oracle.add("{\"op\": \"alpha_composite\", \"in\": \"" + src_path + "\", \"dst\": \""
        + dst_path + "\", \"left\": 5, \"top\": 3}");
    oracle.run();
    // alpha_composite writes into its first argument, hence the copy.
    Image ours = destination;
    alpha_composite(ours, source, 5, 3);
    EXPECT_EQ(testing::max_difference(ours, oracle.result(job)), 0);

    // Negative position: the part above and left of the destination is cut off.
    Image canvas(4, 4);
    // At offset -1 row and column 0 of the dot fall away; its (1, 1) lands on (0, 0) and its (2,
    // 2) on (1, 1).
    Image dot(3, 3);
    dot.set_pixel(2, 2, {9, 8, 7, 255});
    dot.set_pixel(1, 1, {1, 1, 1, 255});
    alpha_composite(canvas, dot, -1, -1);
    EXPECT_EQ(canvas.pixel(1, 1), (Rgba{9, 8, 7, 255}));
    EXPECT_EQ(canvas.pixel(0, 0), (Rgba{1, 1, 1, 255}));
    alpha_composite(canvas, dot, -5, 10); // entirely outside: nothing happens
    EXPECT_EQ(canvas.pixel(3, 3), (Rgba{}));
}

TEST(ImageOps, GreyMatchesPillow)
{
    // Every value on each channel axis plus a spread of mixed colours.
    Image image(256, 4);
    // In the last row x * 7 wraps at 256, for example 40 * 7 = 280 becomes 24. Each row has its
    // own alpha, so a grey value that depended on alpha would stand out.
    for (int x = 0; x < 256; ++x) {
        const auto v = static_cast<std::uint8_t>(x);
        image.set_pixel(x, 0, {v, 0, 0, 0});
        image.set_pixel(x, 1, {0, v, 0, 17});
        image.set_pixel(x, 2, {0, 0, v, 255});
        image.set_pixel(x, 3, {v, static_cast<std::uint8_t>(255 - x), static_cast<std::uint8_t>(x * 7), 3});
    }
    testing::PillowOracle oracle;
    const std::size_t job = oracle.add("{\"op\": \"grey\", \"in\": \"" + oracle.input(image) + "\"}");
    oracle.run();
    EXPECT_EQ(grey(image), oracle.grey_result(job));
}

TEST(ImageOps, MaskedPasteWeightsAllFourChannels)
{
    Image destination(2, 1, {0, 0, 0, 0});
    Image source(2, 1, {255, 100, 0, 128});
    // The source is its own mask: 128 * 128 / 255 = 64.25 gives alpha 64, and 100 * 128 / 255 =
    // 50.2 gives green 50.
    masked_paste_self(destination, source, 0, 0);
    // Self-masked onto a transparent canvas: alpha a * a / 255, colour pulled toward the canvas.
    EXPECT_EQ(destination.pixel(0, 0), (Rgba{128, 50, 0, 64}));

    GrayImage mask(2, 1);
    mask.at(0, 0) = 255;
    mask.at(1, 0) = 51;
    Image target(2, 1, {10, 10, 10, 10});
    // Mask 255 replaces the target pixel whole, alpha included, even though the source pixel is
    // only half opaque.
    masked_paste(target, source, 1, 0, mask); // the second source pixel falls off the right edge
    EXPECT_EQ(target.pixel(0, 0), (Rgba{10, 10, 10, 10}));
    EXPECT_EQ(target.pixel(1, 0), (Rgba{255, 100, 0, 128}));
    // Mask 51: 10 * 204 / 255 + 255 * 51 / 255 = 59; 8 + 20 = 28; 8 + 0 = 8; alpha 8 + 25.6 = 33.6 -> 34.
    Image wide(2, 1, {10, 10, 10, 10});
    masked_paste(wide, source, 0, 0, mask);
    EXPECT_EQ(wide.pixel(1, 0), (Rgba{59, 28, 8, 34}));
}

TEST(ImageOps, BlendTruncatesAndChannelOpsRoundTrip)
{
    const Image a(1, 1, {0, 255, 10, 200});
    const Image b(1, 1, {255, 0, 11, 100});
    // 0 + 0.3 * 255 = 76.5 -> 76; 255 - 76.5 = 178.5 -> 178; 10.3 -> 10; 200 - 30 = 170.
    EXPECT_EQ(blend(a, b, 0.3).pixel(0, 0), (Rgba{76, 178, 10, 170}));
    // Alpha is subtracted like a colour: 200 - 100 = 100.
    EXPECT_EQ(difference(a, b).pixel(0, 0), (Rgba{255, 255, 1, 100}));
    EXPECT_THROW(blend(a, Image(2, 1), 0.5), std::invalid_argument);

    const Image pattern = testing::pattern_image(7, 5);
    EXPECT_TRUE(merge_channels(split_channels(pattern)).same_pixels(pattern));
    EXPECT_EQ(alpha_channel(pattern), split_channels(pattern)[3]);
    const Image opaque = with_alpha(pattern, 255);
    EXPECT_EQ(opaque.pixel(0, 0).a, 255);
    EXPECT_EQ(opaque.pixel(0, 0).r, pattern.pixel(0, 0).r);

    // Width 7 maps x to 6 - x; rows stay in place.
    const Image flipped = mirror(pattern);
    EXPECT_EQ(flipped.pixel(0, 2), pattern.pixel(6, 2));

    GrayImage x(3, 1);
    x.at(0, 0) = 10;
    x.at(1, 0) = 200;
    GrayImage y(3, 1);
    y.at(0, 0) = 20;
    y.at(1, 0) = 50;
    // 10 - 20 stops at 0 and does not wrap round to 246.
    const GrayImage d = subtract(x, y);
    EXPECT_EQ(d.at(0, 0), 0);
    EXPECT_EQ(d.at(1, 0), 150);
    const GrayImage mapped = value_map(x, [](int v) { return v * 2 - 30; });
    EXPECT_EQ(mapped.at(0, 0), 0); // -10 clamped
    EXPECT_EQ(mapped.at(1, 0), 255); // 370 clamped
}

} // namespace
} // namespace velquin::render
