/*
 * Exercises PetRenderer and render_preview against throwaway folders into which the tests write a
 * figure picture, checking which artwork is found, which errors are raised and which pixels come
 * out. The later tests change the pixel ratio or the size of a living renderer. Such a change is
 * only requested by the setter: a worker prepares the replacement while render() keeps delivering
 * the old frames, and a later frame brings the switch. These tests therefore wait through
 * frame_once_prepared before they compare frames, sizes or opaque_box outlines.
 */
#include "figure_fixture.hpp"
#include "render/pet_renderer.hpp"
#include "render/png_io.hpp"
#include "render/resample.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace velquin::render
{
namespace
{

using velquin::testing::Figure;
using velquin::testing::save_figure;

// The steps build on one folder and depend on their order: first no artwork at all, then an empty
// tavi folder, then a folder with a picture. A folder alone must not count as a character.
TEST(PetRendererFacade, AvailabilityAndErrors)
{
    velquin::testing::TempDir program;
    EXPECT_FALSE(PetRenderer::available("auto", {}, program.str()));
    EXPECT_FALSE(PetRenderer::available("tavi", {}, program.str()));
    try {
        (void)PetRenderer("auto", 80, {}, program.str());
        // Reached only when the constructor did not throw. It records the failure and lets the
        // test go on, whereas an exception not derived from std::runtime_error would leave the
        // test body.
        ADD_FAILURE() << "built without artwork";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "找不到可用角色素材：请确认 assets/model_gf 或 source 文件存在");
    }
    program.mkdir("tavi");
    try {
        (void)PetRenderer("tavi", 80, {}, program.str());
        ADD_FAILURE() << "built from an empty folder";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "找不到可用的tavi角色图片");
    }

    save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
    EXPECT_TRUE(PetRenderer::available("auto", {}, program.str()));
    PetRenderer renderer("auto", 80, {}, program.str());
    // The name is that of the character found, not the "auto" that was asked for.
    EXPECT_EQ(renderer.name, "tavi");
    renderer.set_pointer_direction(0.5, -0.5); // no pointer support: nothing happens
    EXPECT_FALSE(renderer.render("rest", 0.0).image.empty());
}

TEST(PetRendererFacade, TildeInAFolderIsTheGivenHome)
{
    velquin::testing::TempDir program;
    velquin::testing::TempDir home;
    save_figure(home.path() / "figs" / "optimized_detail_clean_same_size.png", Figure{});
    RendererFolders folders;
    folders.tavi_dir = "~/figs";
    EXPECT_FALSE(PetRenderer::available("tavi", folders, program.str())); // no home given: "~" is a plain name
    // Only the home changes between the two checks, so the different answer can come from nothing
    // but the expansion of "~".
    folders.home = home.str();
    EXPECT_TRUE(PetRenderer::available("tavi", folders, program.str()));
    EXPECT_EQ(PetRenderer("tavi", 80, folders, program.str()).name, "tavi");
}

TEST(PetRendererFacade, PreviewCreatesFoldersAndWritesStage)
{
    velquin::testing::TempDir program;
    save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
    // Neither out nor deeper exists yet; the call has to create both before it can write the file.
    const std::string output = program.child("out/deeper/preview.png");
    render_preview(output, "look", 90, "tavi", {}, program.str(), 1.7e9);
    const Image written = decode_png(output);
    // Built with the same height and folders and drawn at the same action and time as the preview,
    // since a difference in any of them could change the pixels.
    PetRenderer renderer("tavi", 90, {}, program.str());
    const Image expected = renderer.render("look", 1.7e9).image;
    EXPECT_EQ(written.width(), expected.width());
    EXPECT_EQ(written.height(), expected.height());
    EXPECT_TRUE(written.same_pixels(expected)) << "the file holds the frame itself, not only its size";
    // An explicitly given folder that does not exist must raise an error, although the program
    // folder still holds the usable picture from above.
    EXPECT_THROW(render_preview(program.child("x.png"),
                     "look",
                     90,
                     "tavi",
                     {std::nullopt, program.child("none"), std::nullopt, std::nullopt, "", false},
                     program.str(),
                     0.0),
        std::runtime_error);
}

// Half-open bounds: left and top are inside the figure, right and bottom lie one past it, so right
// - left is the width.
struct OpaqueBox {
    int left = -1;
    int top = -1;
    int right = -1; // last opaque column + 1
    int bottom = -1;
};

OpaqueBox opaque_box(const Image& image)
{
    // Starts inverted so that the first hit sets all four sides: a lone pixel at (3, 4) gives 3,
    // 4, 4, 5. An image without any hit returns this start value, with left at the image width and
    // right at 0.
    OpaqueBox box{image.width(), image.height(), 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is the fourth of four bytes per pixel, at index 11 for x = 2. Any value but 0
            // counts, so faint edge pixels belong to the box too.
            if (image.row(y)[static_cast<std::size_t>(x) * 4 + 3] != 0) {
                box = {std::min(box.left, x),
                    std::min(box.top, y),
                    std::max(box.right, x + 1),
                    std::max(box.bottom, y + 1)};
            }
        }
    }
    return box;
}

/// Renders until the renderer of the asked ratio is ready (it is prepared on a worker thread), at most a few seconds.
RendererFrame frame_once_prepared(PetRenderer& renderer, const std::string& action)
{
    // A steady clock keeps the limit independent of changes to the system time. Running out of
    // time is not reported here: the last frame is returned as it is, and the callers' checks on
    // ratio or size must catch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (renderer.preparing() && std::chrono::steady_clock::now() < deadline) {
        // Rendering belongs in the loop because a frame is what adopts the finished renderer; the
        // pause leaves the worker time between polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        (void)renderer.render(action, 0.0);
    }
    return renderer.render(action, 0.0);
}

TEST(PetRendererFacade, FramesForAnotherPixelRatioComeFromARendererOfThatMuchTheSize)
{
    velquin::testing::TempDir program;
    save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
    PetRenderer renderer("tavi", 80, {}, program.str());
    const RendererFrame plain = renderer.render("look", 0.0);
    EXPECT_EQ(plain.pixel_ratio, 1.0);

    renderer.set_pixel_ratio(2.0);
    // Until the larger renderer is ready the frames keep their ratio, and any frame may bring the switch: the
    // worker can finish between any two calls, so a frame is either of the old ratio or the one that switched.
    const RendererFrame meanwhile = renderer.render("look", 0.0);
    // Both outcomes are legal, so the checks depend on the frame received rather than on timing.
    if (meanwhile.pixel_ratio == 1.0) {
        if (renderer.preparing()) {
            EXPECT_EQ(renderer.next_change("look", 0.0), 0.0) << "a frame is due while the switch is pending";
        }
    } else {
        EXPECT_EQ(meanwhile.pixel_ratio, 2.0);
        EXPECT_FALSE(renderer.preparing()) << "the frame that brought the switch adopted the new renderer";
    }
    const RendererFrame sharp = frame_once_prepared(renderer, "look");
    EXPECT_EQ(sharp.pixel_ratio, 2.0);
    // Exactly twice the stage, the figure drawn from the sources at twice the height (not an enlarged frame) and
    // standing where it stood: switching monitors neither resizes the window nor moves the character.
    EXPECT_EQ(sharp.image.width(), 2 * plain.image.width());
    EXPECT_EQ(sharp.image.height(), 2 * plain.image.height());
    const OpaqueBox small = opaque_box(plain.image);
    const OpaqueBox large = opaque_box(sharp.image);
    // The sides may be off by two pixels of the large frame, so a small left of 11 allows 20 to
    // 24; top and bottom must double exactly.
    EXPECT_NEAR(large.left, 2 * small.left, 2);
    EXPECT_NEAR(large.right, 2 * small.right, 2);
    EXPECT_EQ(large.top, 2 * small.top);
    EXPECT_EQ(large.bottom, 2 * small.bottom);
    EXPECT_FALSE(sharp.image.same_pixels(
        resize(plain.image, sharp.image.width(), sharp.image.height(), ResampleFilter::bicubic)));

    // Back on a 1x (or lower) monitor the character's own size serves at once; the 2x renderer is kept.
    for (const double ratio : {1.0, 0.75}) {
        // A ratio below 1 does not shrink the frames: 0.75 must give the same pixels as 1.0.
        renderer.set_pixel_ratio(ratio);
        EXPECT_FALSE(renderer.preparing());
        EXPECT_TRUE(renderer.render("look", 0.0).image.same_pixels(plain.image));
    }
    renderer.set_pixel_ratio(1.9999);
    EXPECT_FALSE(renderer.preparing()) << "2 and 1.9999 share one renderer";
    // The frame reports the ratio of the renderer that drew it, 2.0, not the 1.9999 asked for.
    EXPECT_EQ(renderer.render("look", 0.0).pixel_ratio, 2.0);
}

TEST(PetRendererFacade, ARatioWhoseRendererCannotBeBuiltKeepsTheFramesItHas)
{
    velquin::testing::TempDir program;
    save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
    PetRenderer renderer("tavi", 80, {}, program.str());
    // Must come after the constructor, which needs the picture, and before the new ratio is asked
    // for, whose renderer then finds no source to draw from.
    std::filesystem::remove_all(program.path() / "tavi"); // the artwork is gone since start-up

    renderer.set_pixel_ratio(1.5);
    const RendererFrame frame = frame_once_prepared(renderer, "look");
    EXPECT_EQ(frame.pixel_ratio, 1.0);
    EXPECT_FALSE(frame.image.empty());
    renderer.set_pixel_ratio(1.5);
    EXPECT_FALSE(renderer.preparing()) << "a failed ratio is not tried again on every frame";
}

TEST(PetRendererFacade, ANewSizeTakesOverOnceReadyAtEveryRatio)
{
    velquin::testing::TempDir program;
    save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
    // The reference comes from a renderer that had this size from the start and never went through
    // a switch.
    const Image expected_plain = PetRenderer("tavi", 120, {}, program.str()).render("look", 0.0).image;
    PetRenderer renderer("tavi", 80, {}, program.str());
    renderer.set_pixel_ratio(2.0);
    const RendererFrame old_sharp = frame_once_prepared(renderer, "look");
    // Stops the test here if the first switch failed, as the size change below is meant to start
    // from a sharp renderer.
    ASSERT_EQ(old_sharp.pixel_ratio, 2.0);

    renderer.set_size(120);
    const RendererFrame sharp = frame_once_prepared(renderer, "look");
    EXPECT_EQ(renderer.size(), 120);
    EXPECT_EQ(sharp.pixel_ratio, 2.0) << "the asked ratio is made again at the new size";
    EXPECT_EQ(sharp.image.width(), 2 * expected_plain.width());
    EXPECT_EQ(sharp.image.height(), 2 * expected_plain.height());
    // No waiting here: the size change must have replaced the renderer for ratio 1 along with the
    // sharp one.
    renderer.set_pixel_ratio(1.0);
    EXPECT_TRUE(renderer.render("look", 0.0).image.same_pixels(expected_plain))
        << "the character's own size is the new one, drawn as a renderer started at it draws";

    // A size asked twice, or the size there is, starts nothing more.
    renderer.set_size(120);
    EXPECT_FALSE(renderer.preparing());
}

TEST(PetRendererFacade, ASizeWhoseRendererCannotBeBuiltKeepsTheOneThereIs)
{
    velquin::testing::TempDir program;
    save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
    PetRenderer renderer("tavi", 80, {}, program.str());
    const Image before = renderer.render("look", 0.0).image;
    std::filesystem::remove_all(program.path() / "tavi");

    renderer.set_size(140);
    const RendererFrame frame = frame_once_prepared(renderer, "look");
    // The size reported is the one still being drawn, not the one that was asked for and failed.
    EXPECT_EQ(renderer.size(), 80);
    EXPECT_TRUE(frame.image.same_pixels(before));
    renderer.set_size(0);
    EXPECT_FALSE(renderer.preparing()) << "a size that is no size is ignored";
}

} // namespace
} // namespace velquin::render
