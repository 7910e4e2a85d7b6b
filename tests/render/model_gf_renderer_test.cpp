#include "render/image_ops.hpp"
#include "render/image_prep.hpp"
#include "render/model_gf_renderer.hpp"
#include "render/png_io.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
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

ModelGFRenderer make(const TempDir& dir, int height = 60, bool keep_soft_alpha = false)
{
    return ModelGFRenderer(height, dir.child("model"), dir.str(), keep_soft_alpha);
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

/// A layer with an opaque block and a soft rim whose colour stays behind when hard edges clear its alpha.
Image rimmed_block(Box box, Rgba colour)
{
    Image image = block(box, colour);
    for (int y = box.top; y < box.bottom; ++y) {
        image.set_pixel(box.right, y, {colour.r, colour.g, colour.b, 40});
    }
    return image;
}

/// The layered frame built the plain way, every layer over the whole canvas, to hold the renderer's cut-out layers
/// to: for wave and walk, whose arms, legs, hands and eyes all blend.
RendererFrame whole_canvas_frame(const ModelGFRenderer& renderer, const std::string& action, double t)
{
    const auto layer = [&](const char* name) { return renderer.layers.at(name); };
    const auto pp = [t](double speed) { return ModelGFRenderer::_pingpong(t, speed); };
    // Each part shows one of its drawings whole: the nearer one, b from half-way on (a cross-fade would show both).
    const auto mix = [](const Image& a, const Image& b, double r) { return r < 0.5 ? a : b; };
    const bool walk = action == "walk";
    const Image body = layer(walk ? "body_outfit_walk_front" : "body_outfit_stand_front");
    const std::vector<Image> stack = {
        mix(layer("leg_pants_pose_01"), layer("leg_pants_pose_02"), walk ? pp(2.8) : 0.1 + 0.9 * pp(1.4)),
        walk ? mix(layer("arm_sleeve_pose_01"), layer("arm_sleeve_pose_02"), pp(2.0))
             : mix(layer("arm_sleeve_pose_02"),
                 mix(layer("arm_sleeve_pose_03"), layer("arm_sleeve_pose_04"), pp(8.0)),
                 pp(4.0)),
        mix(layer("hand_open_pose_01"), layer("hand_open_pose_02"), walk ? pp(1.4) : 0.5 + 0.5 * pp(4.0)),
        layer("hair_back_long"),
        blend(layer("head_complete_front"), layer("head_base_neck"), 0.2),
        mix(layer("eyes_open"), layer("eyes_closed"), ModelGFRenderer::_eye_weight(t, action)),
        layer("mouth_smile_open"),
        layer("hair_front_long"),
    };
    const auto [offset_x, offset_y] = ModelGFRenderer::_layered_offsets(action, t);
    const auto [stage_w, stage_h] = _build_stage(body.width(), body.height());
    Image out(stage_w, stage_h, {1, 1, 1, 0});
    const int x = (stage_w - body.width()) / 2 + offset_x;
    const int y = stage_h - body.height() + offset_y;
    masked_paste_self(out, body, x, y);
    Image layered(body.width(), body.height(), {1, 1, 1, 0});
    for (const Image& part : stack) {
        masked_paste_self(layered, part, 0, 0);
    }
    masked_paste_self(out, layered, x, y);
    return {out, offset_y, offset_x};
}

TEST(ModelGFRenderer, CutOutLayersComposeLikeWholeCanvases)
{
    // Overlapping and disjoint boxes, a layer touching the canvas edge, and rims whose colour survives at alpha 0
    // (hard edges by default): blending only the layers' boxes must not lose any of it.
    TempDir dir;
    save(dir, "body_outfit_stand_front.png", rimmed_block({5, 20, 25, 60}, kBody));
    save(dir, "body_outfit_walk_front.png", rimmed_block({6, 21, 26, 60}, kBody));
    save(dir, "head_base_neck.png", rimmed_block({8, 2, 22, 20}, kHead));
    save(dir, "head_complete_front.png", rimmed_block({7, 1, 21, 19}, {90, 220, 90, 255}));
    save(dir, "leg_pants_pose_01.png", rimmed_block({8, 44, 14, 60}, {20, 20, 120, 255}));
    save(dir, "leg_pants_pose_02.png", rimmed_block({16, 40, 22, 58}, {20, 20, 160, 255}));
    save(dir, "arm_sleeve_pose_01.png", rimmed_block({0, 24, 6, 40}, {150, 30, 30, 255}));
    save(dir, "arm_sleeve_pose_02.png", rimmed_block({2, 22, 7, 36}, {160, 40, 30, 255}));
    save(dir, "arm_sleeve_pose_03.png", rimmed_block({22, 4, 28, 18}, {170, 50, 30, 255}));
    save(dir, "arm_sleeve_pose_04.png", rimmed_block({20, 10, 29, 24}, {180, 60, 30, 255}));
    save(dir, "hand_open_pose_01.png", rimmed_block({1, 40, 5, 44}, {250, 210, 190, 255}));
    save(dir, "hand_open_pose_02.png", rimmed_block({3, 38, 7, 43}, {240, 200, 180, 255}));
    save(dir, "hair_back_long.png", rimmed_block({6, 0, 24, 30}, {90, 50, 30, 255}));
    save(dir, "hair_front_long.png", rimmed_block({8, 0, 22, 5}, {110, 60, 35, 255}));
    save(dir, "eyes_open.png", rimmed_block({11, 9, 19, 11}, {30, 30, 30, 255}));
    save(dir, "eyes_closed.png", rimmed_block({11, 10, 19, 12}, {60, 30, 30, 255}));
    save(dir, "mouth_smile_open.png", rimmed_block({13, 14, 17, 16}, {200, 80, 80, 255}));
    ModelGFRenderer renderer = make(dir);
    ASSERT_FALSE(renderer._fallback_only);
    ASSERT_EQ(renderer.layers.size(), ModelGFRenderer::LAYER_FILES().size());
    for (const char* action : {"wave", "walk"}) {
        for (const double t : {0.05, 0.3, 0.45, 0.9, 1.37, 1.6, 4.9}) {
            SCOPED_TRACE(std::string(action) + " at " + std::to_string(t));
            const RendererFrame expected = whole_canvas_frame(renderer, action, t);
            const RendererFrame frame = renderer.render(action, t);
            EXPECT_TRUE(frame.image.same_pixels(expected.image));
            EXPECT_EQ(
                std::make_pair(frame.offset_x, frame.offset_y), std::make_pair(expected.offset_x, expected.offset_y));
        }
    }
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
    for (const auto& [keep, soft, faint] : {std::tuple{false, 255, 0}, std::tuple{true, 120, 30}}) {
        SCOPED_TRACE(keep);
        const ModelGFRenderer renderer = make(dir, 60, keep);
        EXPECT_EQ(renderer.layers.at("head_base_neck").pixel(22, 10).a, soft);
        EXPECT_EQ(renderer.layers.at("head_base_neck").pixel(23, 10).a, faint);
    }
}

} // namespace
} // namespace velquin::render
