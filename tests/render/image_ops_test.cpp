/*
 * Checks cropping, bounding boxes, compositing, masked paste, blending and mirroring on images
 * small enough to work out by hand. Results are compared exactly, since rounding is part of what
 * is tested. Source-over is also held to Pillow: the inputs are handed to the oracle, a job is
 * queued, the oracle runs, and the result is fetched by job number.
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
    Image image(4, 3, {10, 20, 30, 0});
    // Alpha 1 is enough to count as visible, so this pixel sets the box's left and top.
    image.set_pixel(1, 1, {1, 2, 3, 1});
    image.set_pixel(2, 2, {4, 5, 6, 255});
    const std::optional<Box> box = alpha_bounding_box(image);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (Box{1, 1, 3, 3}));
    EXPECT_FALSE(alpha_bounding_box(Image(3, 3, {255, 255, 255, 0})));

    // The box runs from column -1 to 2 and row 1 to 4, giving 3 x 3. Cut pixel (x, y) is image
    // pixel (x - 1, y + 1), so (2, 0) shows the pixel set at (1, 1).
    const Image cut = crop(image, {-1, 1, 2, 4});
    ASSERT_EQ(cut.width(), 3);
    ASSERT_EQ(cut.height(), 3);
    EXPECT_EQ(cut.pixel(0, 0), (Rgba{})); // left of the image
    EXPECT_EQ(cut.pixel(1, 0), (Rgba{10, 20, 30, 0})); // inside: colour kept
    EXPECT_EQ(cut.pixel(2, 0), (Rgba{1, 2, 3, 1}));
    EXPECT_EQ(cut.pixel(1, 2), (Rgba{})); // below the image
    // The right edge, 1, lies left of the left edge, 2.
    EXPECT_THROW(crop(image, {2, 0, 1, 1}), std::invalid_argument);
}

TEST(ImageOps, AlphaCompositeMatchesPillowAndClipsNegativePositions)
{
    // The source ends at column 16 and row 12, inside the 19 x 13 destination, so this half tests
    // the arithmetic without clipping.
    const Image destination = testing::pattern_image(19, 13, 21);
    const Image source = testing::pattern_image(11, 9, 22);
    testing::PillowOracle oracle;
    const std::string dst_path = oracle.input(destination);
    const std::string src_path = oracle.input(source);
    const std::size_t job = oracle.add("{\"op\": \"alpha_composite\", \"in\": \"" + src_path + "\", \"dst\": \""
        + dst_path + "\", \"left\": 5, \"top\": 3}");
    oracle.run();
    // Compositing changes its destination in place, so it works on a copy.
    Image ours = destination;
    alpha_composite(ours, source, 5, 3);
    EXPECT_EQ(testing::max_difference(ours, oracle.result(job)), 0);

    // Negative position: the part above and left of the destination is cut off.
    Image canvas(4, 4);
    Image dot(3, 3);
    dot.set_pixel(2, 2, {9, 8, 7, 255});
    dot.set_pixel(1, 1, {1, 1, 1, 255});
    // Shifted by -1, dot pixel (2, 2) lands on (1, 1) and (1, 1) on (0, 0).
    alpha_composite(canvas, dot, -1, -1);
    EXPECT_EQ(canvas.pixel(1, 1), (Rgba{9, 8, 7, 255}));
    EXPECT_EQ(canvas.pixel(0, 0), (Rgba{1, 1, 1, 255}));
    alpha_composite(canvas, dot, -5, 10); // entirely outside: nothing happens
    EXPECT_EQ(canvas.pixel(3, 3), (Rgba{}));
}

TEST(ImageOps, MaskedPasteWeightsAllFourChannelsByTheSourceAlpha)
{
    Image destination(2, 1, {0, 0, 0, 0});
    Image source(2, 1, {255, 100, 0, 128});
    // Here 100 * 128 / 255 gives 50 and 128 * 128 / 255 gives 64. Source-over would have kept the
    // source pixel unchanged.
    masked_paste_self(destination, source, 0, 0);
    // Onto a transparent canvas: alpha a * a / 255, colour pulled toward the canvas.
    EXPECT_EQ(destination.pixel(0, 0), (Rgba{128, 50, 0, 64}));

    Image faint(2, 1, {255, 100, 0, 51});
    faint.set_pixel(0, 0, {1, 2, 3, 255});
    Image target(2, 1, {10, 10, 10, 10});
    masked_paste_self(target, faint, 1, 0); // the second source pixel falls off the right edge
    EXPECT_EQ(target.pixel(0, 0), (Rgba{10, 10, 10, 10}));
    // The opaque source pixel replaces the target completely, alpha included.
    EXPECT_EQ(target.pixel(1, 0), (Rgba{1, 2, 3, 255}));
    // Alpha 51: 10 * 204 / 255 + 255 * 51 / 255 = 59; 8 + 20 = 28; 8 + 0 = 8; alpha 8 + 10.2 = 18.2 -> 18.
    Image wide(2, 1, {10, 10, 10, 10});
    masked_paste_self(wide, faint, 0, 0);
    EXPECT_EQ(wide.pixel(1, 0), (Rgba{59, 28, 8, 18}));
}

TEST(ImageOps, BlendTruncatesAndMirrorFlips)
{
    const Image a(1, 1, {0, 255, 10, 200});
    const Image b(1, 1, {255, 0, 11, 100});
    // 0 + 0.3 * 255 = 76.5 -> 76; 255 - 76.5 = 178.5 -> 178; 10.3 -> 10; 200 - 30 = 170.
    EXPECT_EQ(blend(a, b, 0.3).pixel(0, 0), (Rgba{76, 178, 10, 170}));
    EXPECT_THROW(blend(a, Image(2, 1), 0.5), std::invalid_argument);

    const Image pattern = testing::pattern_image(7, 5);
    const Image flipped = mirror(pattern);
    // The image is 7 wide, so column 0 comes from column 6 while the row stays the same.
    EXPECT_EQ(flipped.pixel(0, 2), pattern.pixel(6, 2));
}

} // namespace
} // namespace velquin::render
