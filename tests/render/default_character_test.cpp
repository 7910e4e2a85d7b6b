// The built-in character as the build generates it, drawn by the reference renderer.

#include "pet/motions.hpp"
#include "render/image_ops.hpp"
#include "render/pet_renderer.hpp"
#include "render/tavi_renderer.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace velquin::render
{
namespace
{

// One renderer is built for the whole suite and shared through a static pointer, because
// GoogleTest makes a new fixture object for each test. Whatever the renderer keeps between calls
// therefore carries over from test to test, so each test passes its own action and time.
class DefaultCharacter : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const char* build = std::getenv("VELQUIN_BUILD_DIR");
        // A fatal assertion returns from this void function, so the constructor below does not run
        // with a null folder.
        ASSERT_NE(build, nullptr);
        renderer = new TaviReferenceRenderer(160, std::nullopt, build);
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also works when the set-up stopped early.
        delete renderer;
        renderer = nullptr;
    }
    static TaviReferenceRenderer* renderer;
};

TaviReferenceRenderer* DefaultCharacter::renderer = nullptr;

TEST_F(DefaultCharacter, EveryActionDrawsAFigureOnTheStage)
{
    // The two tables hold different element types, so their names are copied into one list of
    // strings and go through the same checks.
    std::vector<std::string> names;
    names.reserve(ACTION_NAMES.size() + INTERMEDIATE_POSE_NAMES.size());
    for (const auto& entry : ACTION_NAMES) {
        names.emplace_back(entry.name);
    }
    for (const auto name : INTERMEDIATE_POSE_NAMES) {
        names.emplace_back(name);
    }
    for (const auto& name : names) {
        for (double t : {0.0, 0.37, 1.9, 4.2}) {
            SCOPED_TRACE(name + " at " + std::to_string(t));
            const Image frame = renderer->render(name, t).image;
            ASSERT_EQ(frame.width(), renderer->stage_w);
            ASSERT_EQ(frame.height(), renderer->stage_h);
            const auto box = alpha_bounding_box(frame);
            // A fully transparent frame has no box, so this must stop the test before the box is
            // read.
            ASSERT_TRUE(box);
            // The renderer was built with 160, so the visible part must cover more than seven
            // eighths of that.
            EXPECT_GT(box->height(), 140); // the whole figure, not a fragment
            // The bottom edge is exclusive: stage_h - 3 leaves exactly three empty rows under the
            // figure, the most allowed.
            EXPECT_GE(box->bottom, renderer->stage_h - 3) << "the figure stands on the ground line";
        }
    }
}

TEST_F(DefaultCharacter, IsAnimatedWhereTheActionsMove)
{
    for (const char* action : {"breathe", "nod", "shake", "wave", "walk", "talk", "happy", "sleep", "blink"}) {
        EXPECT_TRUE(renderer->_has_motion_frames(action)) << action;
    }
    EXPECT_FALSE(renderer->_has_motion_frames("rest"));
    // The times differ on purpose: an unknown action at 3.0 must equal the rest pose at 0.0, so it
    // has to be both the same pose and unmoving.
    EXPECT_TRUE(renderer->render("no_such_action", 3.0).image.same_pixels(renderer->render("rest", 0.0).image));
    EXPECT_FALSE(renderer->render("wave", 0.0).image.same_pixels(renderer->render("wave", 0.1).image));
}

TEST_F(DefaultCharacter, StretchStandsTaller)
{
    const auto rest = alpha_bounding_box(renderer->render("rest", 0.0).image);
    const auto stretch = alpha_bounding_box(renderer->render("stretch", 0.0).image);
    ASSERT_TRUE(rest && stretch);
    // Five per cent is the margin: a resting figure 150 pixels high needs a stretch of at least
    // 158.
    EXPECT_GT(stretch->height(), rest->height() * 1.05);
}

TEST(DefaultCharacterOnADenserMonitor, EveryRendererDrawsTwiceTheFrameWithTheFigureInItsPlace)
{
    const char* build = std::getenv("VELQUIN_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    for (const char* mode : {"tavi", "puppet", "source", "model_gf"}) {
        SCOPED_TRACE(mode);
        PetRenderer renderer(mode, 120, {}, build);
        renderer.set_pixel_ratio(2.0);
        // The deadline keeps a renderer that stays in preparation from hanging the test. If it
        // passes, the pixel ratio check further down fails instead.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (renderer.preparing() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            (void)renderer.render("look", 0.0);
        }
        for (const char* action : {"look", "happy", "walk"}) {
            for (const double t : {0.0, 0.7}) {
                SCOPED_TRACE(std::string(action) + " at " + std::to_string(t));
                // The ratio is switched back and forth for each pose, so both frames come from the
                // same renderer at the same action and time.
                renderer.set_pixel_ratio(1.0);
                const Image logical = renderer.render(action, t).image;
                renderer.set_pixel_ratio(2.0);
                const RendererFrame dense = renderer.render(action, t);
                ASSERT_EQ(dense.pixel_ratio, 2.0);
                // The window keeps its logical size, and the figure its logical place within a pixel.
                EXPECT_EQ(dense.image.width(), 2 * logical.width());
                EXPECT_EQ(dense.image.height(), 2 * logical.height());
                const auto small = alpha_bounding_box(logical);
                const auto large = alpha_bounding_box(dense.image);
                ASSERT_TRUE(small && large);
                // The tolerance counts dense pixels: a logical left edge of 10 may land anywhere
                // from 17 to 23. The exclusive right and bottom edges double in the same way.
                EXPECT_NEAR(large->left, 2 * small->left, 3);
                EXPECT_NEAR(large->right, 2 * small->right, 3);
                EXPECT_NEAR(large->top, 2 * small->top, 3);
                EXPECT_NEAR(large->bottom, 2 * small->bottom, 3);
            }
        }
    }
}

TEST(DefaultCharacterOnADenserMonitor, TheRendererTakingOverLooksWhereThePointerIs)
{
    const char* build = std::getenv("VELQUIN_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    // The same start on a 2x monitor, once with the pointer off to the right (given before the switch) and once
    // without a pointer: the gaze must reach the larger renderer.
    const auto gaze_frame = [&](bool pointer) {
        // Each call builds its own renderer, so the run without a pointer cannot inherit a gaze
        // from the other.
        PetRenderer renderer("puppet", 120, {}, build);
        if (pointer) {
            renderer.set_pointer_direction(1.0, 0.0);
        }
        renderer.set_pixel_ratio(2.0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The number of waiting turns varies from run to run, so these frames pass time 0 and a
        // step of 0 to keep both runs comparable.
        while (renderer.preparing() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            (void)renderer.render("look", 0.0, 0.0);
        }
        RendererFrame frame;
        // Sixty steps of 1/60 s play one second, ending at time 1.0 in both runs, so the pointer
        // is the only input that differs.
        for (int step = 1; step <= 60; ++step) {
            frame = renderer.render("look", step / 60.0, 1.0 / 60);
        }
        return frame;
    };
    const RendererFrame looking = gaze_frame(true);
    const RendererFrame still = gaze_frame(false);
    // Without these two checks a difference could come from frames still drawn at the old ratio.
    ASSERT_EQ(looking.pixel_ratio, 2.0);
    ASSERT_EQ(still.pixel_ratio, 2.0);
    EXPECT_FALSE(looking.image.same_pixels(still.image));
}

} // namespace
} // namespace velquin::render
