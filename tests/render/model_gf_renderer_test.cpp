#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/model_gf_renderer.hpp"
#include "render/png_io.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <tuple>

namespace velquin::render
{
namespace
{

using velquin::testing::TempDir;

constexpr Rgba kBody{200, 60, 60, 255};
constexpr Rgba kHead{60, 200, 60, 255};

/// A 30 x 60 layer canvas with one opaque block; layers of one set share the canvas.
Image block(Box box, Rgba colour, int w = 30, int h = 60)
{
    Image image(w, h);
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            image.set_pixel(x, y, colour);
        }
    }
    return image;
}

void save(const TempDir& dir, const std::string& name, const Image& image)
{
    std::filesystem::create_directories(dir.path() / "model");
    encode_png(image, dir.path() / "model" / name);
}

/// Body in the lower part, head base on top: the smallest layer set that runs in layered mode.
void save_minimal_layers(const TempDir& dir)
{
    save(dir, "body_outfit_stand_front.png", block({5, 20, 25, 60}, kBody));
    save(dir, "head_base_neck.png", block({8, 2, 22, 20}, kHead));
}

/// A whole figure whose left half is taller than its right half, so a mirror image is recognisable.
Image lopsided_figure()
{
    Image image = block({0, 0, 10, 60}, kBody, 20, 60);
    for (int y = 30; y < 60; ++y) {
        for (int x = 10; x < 20; ++x) {
            image.set_pixel(x, y, kHead);
        }
    }
    return image;
}

ModelGFRenderer make(const TempDir& dir, int height = 60)
{
    return ModelGFRenderer(height, dir.child("model"), dir.str());
}

/// Leftmost column holding an opaque pixel in row y, or -1.
int first_opaque_x(const Image& image, int y)
{
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y).a == 255) {
            return x;
        }
    }
    return -1;
}

TEST(ModelGFRenderer, EyeWeightFollowsTheFiveSecondCycle)
{
    struct Row {
        const char* action;
        double t;
        double weight;
    };
    for (const Row& row : {Row{"look", 0.05, 1.0},
             Row{"look", 2.5, 0.0},
             Row{"look", 4.9, (1.0 - 0.98) / 0.035},
             Row{"look", 5.05, 1.0},
             Row{"blink", 2.5, 0.95},
             Row{"wink", 0.05, 0.95}}) {
        SCOPED_TRACE(std::string(row.action) + " at " + std::to_string(row.t));
        EXPECT_NEAR(ModelGFRenderer::_eye_weight(row.t, row.action), row.weight, 1e-9);
    }
}

TEST(ModelGFRenderer, LayeredOffsetsAreDrawnIntoTheFrameAndReported)
{
    struct Row {
        const char* action;
        double t;
        int x;
        int y;
    };
    // wave: pp(t, 4) is 1 at 0.25 and 0.5 at 0.125 (1.5 x 0.5 truncates to 0); the second second of each period
    // swings the other way. sleep bobs 2 + pp(t, 0.45).
    for (const Row& row : {Row{"wave", 0.25, 1, static_cast<int>(-1 + 1.1 * std::sin(1.5))},
             Row{"wave", 0.125, 0, static_cast<int>(-1 + 1.1 * std::sin(0.75))},
             Row{"wave", 1.25, -1, static_cast<int>(-1 + 1.1 * std::sin(7.5))},
             Row{"blink", 3.0, 0, 1},
             Row{"sleep", 0.0, 0, 2},
             Row{"stretch", 0.0, 0, -2}}) {
        SCOPED_TRACE(std::string(row.action) + " at " + std::to_string(row.t));
        EXPECT_EQ(ModelGFRenderer::_layered_offsets(row.action, row.t), std::make_pair(row.x, row.y));
    }

    TempDir dir;
    save_minimal_layers(dir);
    ModelGFRenderer renderer = make(dir);
    ASSERT_FALSE(renderer._fallback_only);
    const RendererFrame still = renderer.render("sleep", 0.0); // offsets (0, 2)
    const RendererFrame moved = renderer.render("wave", 1.25); // offset x -1
    EXPECT_EQ(still.offset_x, 0);
    EXPECT_EQ(still.offset_y, 2);
    EXPECT_EQ(moved.offset_x, -1);
    EXPECT_EQ(moved.offset_y, ModelGFRenderer::_layered_offsets("wave", 1.25).second);
    // Stage of the 30 x 60 body: 72 x 67; the body stands centred on the bottom edge, pushed by the offsets.
    ASSERT_EQ(still.image.width(), 72);
    ASSERT_EQ(still.image.height(), 67);
    const int base_x = (72 - 30) / 2;
    EXPECT_EQ(first_opaque_x(still.image, 7 + 40), base_x + 5);
    EXPECT_EQ(first_opaque_x(moved.image, 7 + 40), base_x + 5 - 1);
    EXPECT_EQ(still.image.pixel(base_x + 15, 7 + 2 + 2), kHead); // head layer on top, moved down by 2
    EXPECT_EQ(still.image.pixel(base_x + 15, 7 + 2 + 30), kBody);
    // An unknown action is the default pose, never an error.
    EXPECT_EQ(renderer.render("no_such_action", 0.0).image.width(), 72);
}

TEST(ModelGFRenderer, IncompleteLayerSetsFallBackToTheWholePictures)
{
    TempDir dir;
    save(dir, "body_outfit_stand_front.png", block({5, 20, 25, 60}, kBody));
    save(dir, "eyes_open.png", block({10, 8, 20, 10}, kHead));
    // No head base: every layer is dropped, and without reference_full_walk.png nothing works.
    EXPECT_TRUE(ModelGFRenderer::available(dir.child("model"), dir.str()));
    EXPECT_THROW(
        {
            try {
                make(dir);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "找不到可用的 model_gf 角色图片");
                throw;
            }
        },
        std::runtime_error);

    // The wink picture alone is reported available, yet construction still needs the walk picture.
    TempDir wink_only;
    save(wink_only, "reference_full_wink.png", lopsided_figure());
    EXPECT_TRUE(ModelGFRenderer::available(wink_only.child("model"), wink_only.str()));
    EXPECT_THROW(make(wink_only), std::runtime_error);

    save(dir, "reference_full_walk.png", lopsided_figure());
    ModelGFRenderer renderer = make(dir);
    EXPECT_TRUE(renderer._fallback_only);

    // A head base drawn on another canvas cannot be aligned: it is dropped, so the set is incomplete as well.
    save(dir, "head_base_neck.png", block({8, 2, 22, 20}, kHead, 40, 60));
    EXPECT_TRUE(make(dir)._fallback_only);
    save(dir, "head_base_neck.png", block({8, 2, 22, 20}, kHead));
    EXPECT_FALSE(make(dir)._fallback_only);
}

TEST(ModelGFRenderer, LayersOfAnotherCanvasAreLeftOut)
{
    TempDir dir;
    save_minimal_layers(dir);
    save(dir, "hair_front_long.png", block({0, 0, 30, 4}, {0, 0, 255, 255}, 30, 50));
    save(dir, "eyes_open.png", block({10, 8, 20, 10}, {0, 0, 255, 255}, 60, 120)); // same shape, twice the size
    const ModelGFRenderer renderer = make(dir);
    EXPECT_EQ(renderer.layers.count("hair_front_long"), 0U);
    EXPECT_EQ(renderer.layers.count("eyes_open"), 1U);
}

TEST(ModelGFRenderer, FallbackWalkMirrorsSwaysAndBobs)
{
    TempDir dir;
    save(dir, "reference_full_walk.png", lopsided_figure());
    ModelGFRenderer renderer = make(dir);
    ASSERT_TRUE(renderer._fallback_only);
    // trunc(6t) even: mirrored (the tall half on the right); trunc(2t) even: 3 px to the right.
    struct Row {
        double t;
        bool mirrored;
        int x;
    };
    for (const Row& row : {Row{0.05, true, 3}, Row{0.2, false, 3}, Row{0.55, false, -3}, Row{0.7, true, -3}}) {
        SCOPED_TRACE(row.t);
        const RendererFrame frame = renderer.render("walk", row.t);
        EXPECT_EQ(frame.offset_x, row.x);
        const int left = (72 - 20) / 2 + row.x;
        const int top_row = frame.image.height() - 60 + frame.offset_y + 15; // only the tall half reaches here
        EXPECT_EQ(first_opaque_x(frame.image, top_row), row.mirrored ? left + 10 : left);
    }
    for (double t = 0.0; t < 1.0; t += 0.01) {
        const int bob = renderer.render("walk", t).offset_y;
        EXPECT_GE(bob, 2);
        EXPECT_LE(bob, 4);
    }
    EXPECT_EQ(renderer.render("walk", 0.0).offset_y, 4);
    EXPECT_EQ(renderer.render("walk", 0.25).offset_y, 2);
    // Rotated wave frames grow the stage; unknown actions show the idle picture unmoved.
    EXPECT_GT(renderer.render("wave", 0.125).image.height(), renderer.render("rest", 0.0).image.height());
    const RendererFrame rest = renderer.render("no_such_action", 1.0);
    EXPECT_EQ(std::make_pair(rest.offset_x, rest.offset_y), std::make_pair(0, 0));
}

TEST(ModelGFRenderer, SoftEdgesFollowTheKeepSoftAlphaSwitch)
{
    TempDir dir;
    save_minimal_layers(dir);
    Image head = block({8, 2, 22, 20}, kHead);
    for (int y = 2; y < 20; ++y) {
        head.set_pixel(22, y, {60, 200, 60, 120});
        head.set_pixel(23, y, {60, 200, 60, 30});
    }
    save(dir, "head_base_neck.png", head);
    for (const auto& [value, soft, faint] : {std::tuple{"", 255, 0}, std::tuple{"yes", 120, 30}}) {
        SCOPED_TRACE(value);
        velquin::testing::EnvGuard guard("PET_KEEP_SOFT_ALPHA", std::string(value));
        const ModelGFRenderer renderer = make(dir);
        EXPECT_EQ(renderer.layers.at("head_base_neck").pixel(22, 10).a, soft);
        EXPECT_EQ(renderer.layers.at("head_base_neck").pixel(23, 10).a, faint);
    }
}

} // namespace
} // namespace velquin::render
