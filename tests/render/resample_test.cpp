// Resampling against Pillow on the same inputs: the goal is pixel identity.

#include "pillow_oracle.hpp"
#include "render/resample.hpp"
#include "test_images.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace velquin::render
{
namespace
{

using testing::max_difference;
using testing::pattern_grey;
using testing::pattern_image;
using testing::PillowOracle;

// Differences are reported with their count so a near miss is told apart from a broken kernel.
std::string describe(const Image& ours, const Image& theirs)
{
    std::ostringstream s;
    s << "ours " << ours.width() << "x" << ours.height() << ", Pillow " << theirs.width() << "x" << theirs.height();
    // Without this check the loop would read past the end of a smaller reference image.
    if (ours.width() == theirs.width() && ours.height() == theirs.height()) {
        int differing = 0;
        for (std::size_t i = 0; i < ours.byte_size(); ++i) {
            // Adds 1 for each unequal byte, so a single wrong pixel can count up to four times.
            differing += ours.data()[i] != theirs.data()[i];
        }
        s << ", " << differing << " differing channel values";
    }
    return s.str();
}

// One resize done by both sides: the source size is that of the generated pattern, width and
// height are the target.
struct ResizeCase {
    const char* name;
    int source_width;
    int source_height;
    int width;
    int height;
    ResampleFilter filter;
};

TEST(ResampleVsPillow, ResizeIsPixelIdentical)
{
    // The cases cover growing, shrinking, and one axis left as it is. A 2 x 3 source is smaller
    // than the four samples a bicubic kernel spans, so its weights are cut off at the borders. The
    // strong shrink is 160 * 90 / 600 = 24 pixels high in integer arithmetic.
    const std::vector<ResizeCase> cases = {
        {"lanczos up, odd sizes", 37, 23, 81, 50, ResampleFilter::lanczos},
        {"lanczos down", 37, 23, 13, 9, ResampleFilter::lanczos},
        {"lanczos strong shrink", 121, 90, 17, 160 * 90 / 600, ResampleFilter::lanczos},
        {"lanczos width only", 37, 23, 20, 23, ResampleFilter::lanczos},
        {"lanczos height only", 37, 23, 37, 61, ResampleFilter::lanczos},
        {"lanczos to one pixel", 9, 7, 1, 1, ResampleFilter::lanczos},
        {"bicubic up", 37, 23, 64, 41, ResampleFilter::bicubic},
        {"bicubic down", 37, 23, 11, 14, ResampleFilter::bicubic},
        {"bicubic mixed", 40, 30, 57, 13, ResampleFilter::bicubic},
        {"bicubic tiny source", 2, 3, 7, 5, ResampleFilter::bicubic},
    };
    PillowOracle oracle;
    std::vector<Image> sources;
    std::vector<std::size_t> jobs;
    for (const ResizeCase& c : cases) {
        // jobs has not grown for this case yet, so the last argument is the case's index + 3: 3
        // for the first case, 12 for the tenth.
        sources.push_back(pattern_image(c.source_width, c.source_height, static_cast<std::uint32_t>(jobs.size() + 3)));
        const std::string in = oracle.input(sources.back());
        jobs.push_back(oracle.add("{\"op\": \"resize\", \"in\": \"" + in + "\", \"w\": " + std::to_string(c.width)
            + ", \"h\": " + std::to_string(c.height) + ", \"filter\": \""
            + (c.filter == ResampleFilter::lanczos ? "lanczos" : "bicubic") + "\"}"));
    }
    // All jobs go through one Python start. sources, jobs and cases share one index, so the loop
    // below must visit them in the order they were queued.
    oracle.run();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Image ours = resize(sources[i], cases[i].width, cases[i].height, cases[i].filter);
        const Image theirs = oracle.result(jobs[i]);
        // A wrong size fails here too, because max_difference then returns -1 and not 0.
        EXPECT_EQ(max_difference(ours, theirs), 0) << describe(ours, theirs);
    }
}

TEST(ResampleVsPillow, RotateWithExpandIsPixelIdentical)
{
    // Multiples of 90 can be done by moving pixels, the other angles need interpolation and a
    // larger canvas. -12.5 and 359 are small turns on either side of the range from 0 to 360.
    const std::vector<double> angles = {30.0, -12.5, 7.3, 45.0, 90.0, 180.0, 270.0, 359.0, 123.4, 0.0};
    const Image source = pattern_image(31, 20, 7);
    PillowOracle oracle;
    const std::string in = oracle.input(source);
    std::vector<std::size_t> jobs;
    for (double angle : angles) {
        std::ostringstream job;
        job.precision(17);
        job << "{\"op\": \"rotate\", \"in\": \"" << in << "\", \"angle\": " << angle << "}";
        jobs.push_back(oracle.add(job.str()));
    }
    oracle.run();
    for (std::size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE("angle " + std::to_string(angles[i]));
        const Image ours = rotate_expand(source, angles[i]);
        const Image theirs = oracle.result(jobs[i]);
        EXPECT_EQ(max_difference(ours, theirs), 0) << describe(ours, theirs);
    }
}

TEST(ResampleVsPillow, GaussianBlurIsPixelIdentical)
{
    struct Case {
        const char* name;
        int width;
        int height;
        double radius;
        bool grey;
    };
    // A radius of 7 on a 9 x 5 image reaches past both edges at once, and the one pixel wide image
    // has no neighbours to the side, so these two depend on how the border is continued.
    const std::vector<Case> cases = {
        {"mask radius 1.1", 33, 21, 1.1, true},
        {"mask radius 0.6", 33, 21, 0.6, true},
        {"mask radius 2.5", 33, 21, 2.5, true},
        {"radius wider than the image", 9, 5, 7.0, true},
        {"one pixel wide", 1, 12, 1.1, true},
        {"rgba radius 1.5", 25, 19, 1.5, false},
    };
    PillowOracle oracle;
    std::vector<std::size_t> jobs;
    std::vector<Image> rgba_sources;
    std::vector<GrayImage> grey_sources;
    for (const Case& c : cases) {
        // The default six digits are enough here, because radii such as 1.1 are written as the
        // same short decimal and read back as the same double. Computed values would need more.
        std::ostringstream job;
        if (c.grey) {
            grey_sources.push_back(pattern_grey(c.width, c.height));
            job << "{\"op\": \"blur_l\", \"in\": \"" << oracle.input(grey_sources.back())
                << "\", \"radius\": " << c.radius << "}";
        } else {
            rgba_sources.push_back(pattern_image(c.width, c.height, 11));
            job << "{\"op\": \"blur\", \"in\": \"" << oracle.input(rgba_sources.back())
                << "\", \"radius\": " << c.radius << "}";
        }
        jobs.push_back(oracle.add(job.str()));
    }
    oracle.run();
    // Grey and RGBA sources lie in separate lists, so the case index does not fit them: the RGBA
    // case is cases[5] but rgba_sources[0]. Each counter moves only when its own kind is met.
    std::size_t grey_index = 0;
    std::size_t rgba_index = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].grey) {
            const GrayImage ours = gaussian_blur(grey_sources[grey_index++], cases[i].radius);
            EXPECT_EQ(ours, oracle.grey_result(jobs[i]));
        } else {
            const Image ours = gaussian_blur(rgba_sources[rgba_index++], cases[i].radius);
            const Image theirs = oracle.result(jobs[i]);
            EXPECT_EQ(max_difference(ours, theirs), 0) << describe(ours, theirs);
        }
    }
}

// A 6 x 12 mesh like the puppet renderer's: corners pushed around by fractions of a pixel, the top row lifted
// past the source's edge so the hard edge shows.
std::vector<MeshCell> wobbly_mesh(int width, int height, double amount)
{
    const int columns = 6;
    const int rows = 12;
    std::vector<int> xs;
    std::vector<int> ys;
    for (int i = 0; i <= columns; ++i) {
        // Rounds halves to even in the default rounding mode: width 41 gives 0, 7, 14, 20, 27, 34,
        // 41, where the 20 comes from 20.5. Neighbouring cells use the same edge, so the boxes
        // cover the output without gaps or overlaps.
        xs.push_back(static_cast<int>(std::nearbyint(width * i / static_cast<double>(columns))));
    }
    for (int j = 0; j <= rows; ++j) {
        ys.push_back(static_cast<int>(std::nearbyint(height * j / static_cast<double>(rows))));
    }
    // Depends only on the corner's position, so cells that share a corner get the same source
    // point and the picture does not tear between them. With amount 0 each corner stays in place
    // except in the top row, which still goes to y = -2.
    auto map = [&](int x, int y, double& mx, double& my) {
        mx = x + amount * std::sin(y * 0.37 + x * 0.11);
        my = y + amount * std::cos(x * 0.23) - (y == 0 ? 2.0 : 0.0);
    };
    std::vector<MeshCell> cells;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            MeshCell cell;
            // The box is the area to fill in the output; the quad below says where in the source
            // its corners are sampled.
            cell.box = {xs[i], ys[j], xs[i + 1], ys[j + 1]};
            // Corners go top left, bottom left, bottom right, top right, the order of Pillow's
            // quad transform. Swapping two of them would twist or mirror the cell.
            map(xs[i], ys[j], cell.quad[0], cell.quad[1]);
            map(xs[i], ys[j + 1], cell.quad[2], cell.quad[3]);
            map(xs[i + 1], ys[j + 1], cell.quad[4], cell.quad[5]);
            map(xs[i + 1], ys[j], cell.quad[6], cell.quad[7]);
            cells.push_back(cell);
        }
    }
    return cells;
}

TEST(ResampleVsPillow, MeshWarpIsPixelIdentical)
{
    struct Case {
        const char* name;
        int width;
        int height;
        double amount;
    };
    const std::vector<Case> cases = {
        {"gentle", 41, 63, 0.7},
        {"strong", 41, 63, 2.3},
        {"identity", 30, 24, 0.0},
    };
    PillowOracle oracle;
    std::vector<Image> sources;
    std::vector<std::vector<MeshCell>> meshes;
    std::vector<std::size_t> jobs;
    for (const Case& c : cases) {
        sources.push_back(pattern_image(c.width, c.height, 5));
        // The mesh is kept, so that mesh_warp later gets the same numbers that are written into
        // the job.
        meshes.push_back(wobbly_mesh(c.width, c.height, c.amount));
        std::ostringstream job;
        // 17 digits bring a double back unchanged. With the default six, Pillow would sample at
        // slightly different corners and the pixels could differ.
        job.precision(17);
        job << "{\"op\": \"mesh\", \"in\": \"" << oracle.input(sources.back()) << "\", \"w\": " << c.width
            << ", \"h\": " << c.height << ", \"cells\": [";
        for (std::size_t k = 0; k < meshes.back().size(); ++k) {
            const MeshCell& cell = meshes.back()[k];
            // The comma goes before each item but the first, as JSON allows none after the last.
            job << (k ? ", " : "") << "{\"box\": [" << cell.box.left << ", " << cell.box.top << ", " << cell.box.right
                << ", " << cell.box.bottom << "], \"quad\": [";
            for (std::size_t q = 0; q < 8; ++q) {
                job << (q ? ", " : "") << cell.quad[q];
            }
            job << "]}";
        }
        job << "]}";
        jobs.push_back(oracle.add(job.str()));
    }
    oracle.run();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Image ours = mesh_warp(sources[i], cases[i].width, cases[i].height, meshes[i]);
        const Image theirs = oracle.result(jobs[i]);
        EXPECT_EQ(max_difference(ours, theirs), 0) << describe(ours, theirs);
    }
}

TEST(Resample, PremultipliedRoundTripKeepsOpaqueAndRoundsTranslucent)
{
    // One opaque, one fully transparent and one translucent pixel. The transparent one loses its
    // colour when multiplied by alpha 0, so only the other two can come back.
    Image image(3, 1);
    image.set_pixel(0, 0, {200, 100, 50, 255});
    image.set_pixel(1, 0, {200, 100, 50, 0});
    image.set_pixel(2, 0, {201, 99, 3, 128});
    const Image pre = premultiply(image);
    EXPECT_EQ(pre.pixel(0, 0), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(pre.pixel(1, 0), (Rgba{0, 0, 0, 0}));
    // The other channels round up too: 99 * 128 / 255 = 49.7 -> 50 and 3 * 128 / 255 = 1.5 -> 2.
    // On the way back green is 255 * 50 / 128 = 99.6, truncated to 99.
    EXPECT_EQ(pre.pixel(2, 0), (Rgba{101, 50, 2, 128})); // 201 * 128 / 255 = 100.9 -> 101
    // Back: 255 * 101 / 128 = 201.2 -> 201 (truncated); 255 * 2 / 128 = 3.98 -> 3.
    EXPECT_EQ(unpremultiply(pre).pixel(2, 0), (Rgba{201, 99, 3, 128}));
}

TEST(Resample, SameSizeAndQuarterTurnsMovePixelsExactly)
{
    const Image source = pattern_image(5, 3);
    EXPECT_TRUE(resize(source, 5, 3, ResampleFilter::lanczos).is_same(source));
    // A quarter turn swaps the sides, so 5 x 3 becomes 3 x 5 with no added border.
    const Image left = rotate_expand(source, 90);
    ASSERT_EQ(left.width(), 3);
    ASSERT_EQ(left.height(), 5);
    // Counter-clockwise: the top-right source pixel lands top-left.
    EXPECT_EQ(left.pixel(0, 0), source.pixel(4, 0));
    // The opposite corner: the bottom-left source pixel lands bottom-right. Together with the
    // check above this tells a turn from a mirrored copy.
    EXPECT_EQ(left.pixel(2, 4), source.pixel(0, 2));
    // 450 is a full turn plus 90, so it undoes the -90 and shows that angles outside 0 to 360 are
    // reduced first.
    EXPECT_TRUE(rotate_expand(rotate_expand(source, -90), 450).same_pixels(source));
}

TEST(Resample, InvalidSizesAreRejected)
{
    const Image source = pattern_image(4, 4);
    EXPECT_THROW(resize(source, 0, 3, ResampleFilter::bicubic), std::invalid_argument);
    EXPECT_THROW(resize(source, 3, -1, ResampleFilter::lanczos), std::invalid_argument);
    EXPECT_THROW(resize(Image(), 3, 3, ResampleFilter::lanczos), std::invalid_argument);
    // Left and right are both 2, so the cell has no width although it is two pixels high. Source
    // and output size are valid, which leaves the cell as the only reason to throw.
    const MeshCell empty_cell{{2, 2, 2, 4}, {}};
    EXPECT_THROW(mesh_warp(source, 4, 4, std::span(&empty_cell, 1)), std::invalid_argument);
}

} // namespace
} // namespace velquin::render
