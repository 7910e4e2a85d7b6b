#include "figure_fixture.hpp"
#include "render/image_ops.hpp"
#include "render/pet_renderer.hpp"
#include "render/png_io.hpp"
#include "render/puppet_renderer.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace velquin::render
{
namespace
{

using velquin::testing::Figure;
using velquin::testing::save_figure;
using velquin::testing::TempDir;

constexpr Rgba kFigure{200, 60, 60, 255};

/// A program folder whose tavi pack holds only the idle picture: an opaque block with a transparent border, so
/// the face region lies on the figure.
struct Program {
    TempDir dir;
    Program()
    {
        Image idle(130, 210);
        for (int y = 5; y < 205; ++y) {
            for (int x = 5; x < 125; ++x) {
                idle.set_pixel(x, y, kFigure);
            }
        }
        std::filesystem::create_directories(dir.path() / "tavi/poses");
        encode_png(idle, dir.path() / "tavi/poses/idle.png");
    }
    PuppetMeshRenderer make(int height = 80) const { return PuppetMeshRenderer(height, std::nullopt, dir.str()); }
};

TEST(PuppetMeshRenderer, PointerSmoothingIsFrameRateIndependent)
{
    Program program;
    PuppetMeshRenderer renderer = program.make();
    renderer.set_pointer_direction(3.0, -2.0); // clamped to (1, -1)
    for (int i = 0; i < 10; ++i) {
        renderer._update_dynamics(0.028);
    }
    EXPECT_NEAR(renderer._pointer_x, 1.0 - std::exp(-2.016), 1e-9); // about 0.87 after 0.28 s
    EXPECT_NEAR(renderer._pointer_y, -(1.0 - std::exp(-2.016)), 1e-9);

    // No time, no easing; a long pause counts as a quarter second.
    struct Row {
        double delta;
        double step;
    };
    for (const Row& row : {Row{0.0, 0.0}, Row{1.0, 0.25}, Row{0.001, 0.001}}) {
        SCOPED_TRACE(row.delta);
        PuppetMeshRenderer fresh = program.make();
        fresh.set_pointer_direction(1.0, 0.0);
        fresh._update_dynamics(row.delta);
        EXPECT_NEAR(fresh._pointer_x, 1.0 - std::exp(-7.2 * row.step), 1e-12);
    }

    // Drawn every frame or only when the motion's next picture is due: the same pictures, the same gaze.
    PuppetMeshRenderer every = program.make();
    PuppetMeshRenderer sleeping = program.make();
    double due = -1.0;
    Image held;
    for (int frame = 0; frame <= 120; ++frame) {
        const double t = frame / 60.0;
        if (frame == 30) {
            every.set_pointer_direction(-1.0, 0.5);
            sleeping.set_pointer_direction(-1.0, 0.5);
        }
        const Image shown = every.render("look", t, 1.0 / 60).image;
        if (t >= due - 1e-3 / 60) {
            held = sleeping.render("look", t, t - due).image;
            due = *sleeping.next_change("look", t);
        }
        ASSERT_TRUE(shown.same_pixels(held)) << "frame " << frame;
    }
    EXPECT_DOUBLE_EQ(every._pointer_x, sleeping._pointer_x);
}

TEST(PuppetMeshRenderer, PointerMovesOnlyTheLookingGroup)
{
    Program program;
    PuppetMeshRenderer renderer = program.make();
    const PuppetMotion look_still = renderer._motion_parameters("look", 1.0);
    const PuppetMotion talk_still = renderer._motion_parameters("talk", 1.0);
    renderer.set_pointer_direction(1.0, 1.0);
    for (int i = 0; i < 60; ++i) {
        renderer.render("talk", i / 60.0, 1.0 / 60); // smoothed during talk as well
    }
    ASSERT_GT(renderer._pointer_x, 0.99);
    const PuppetMotion look = renderer._motion_parameters("look", 1.0);
    EXPECT_NEAR(look.head_x - look_still.head_x, 0.52 * renderer._pointer_x, 1e-12);
    EXPECT_NEAR(look.head_y - look_still.head_y, 0.2 * renderer._pointer_y, 1e-12);
    EXPECT_NEAR(look.tilt - look_still.tilt, -0.0022 * renderer._pointer_x, 1e-12);
    const PuppetMotion talk = renderer._motion_parameters("talk", 1.0);
    EXPECT_EQ(talk.head_x, talk_still.head_x);
    EXPECT_EQ(talk.tilt, talk_still.tilt);

    // Reached through the facade, which the controller holds.
    PetRenderer facade("puppet", 80, {}, program.dir.str());
    EXPECT_TRUE(facade.follows_pointer());
    facade.set_pointer_direction(-1.0, 0.0);
    EXPECT_EQ(static_cast<PuppetMeshRenderer&>(*facade.impl)._pointer_target_x, -1.0);
}

TEST(PuppetMeshRenderer, HeldPosesAndDrag)
{
    Program program;
    PuppetMeshRenderer renderer = program.make();
    for (const char* action : {"sleep", "shy"}) {
        SCOPED_TRACE(action);
        const PuppetMotion m = renderer._motion_parameters(action, 2.0);
        EXPECT_EQ(m.head_y, 0.75);
        EXPECT_EQ(m.tilt, 0.018);
        EXPECT_EQ(m.bob, 0.55);
    }
    const PuppetMotion drag = renderer._motion_parameters("drag", 2.0);
    EXPECT_EQ(drag.breath, 0.0);
    EXPECT_EQ(drag.head_x, 0.0);
    EXPECT_EQ(drag.bob, 0.0);
    // Undeformed: every output point samples itself, so the picture comes out unchanged on the stage, except in
    // the last column and row of cells, whose outer corners are held inside the picture.
    EXPECT_EQ(renderer._mapped_point(10.0, 30.0, drag), std::make_pair(10.0, 30.0));
    const Image frame = renderer.render("drag", 2.0).image;
    ASSERT_EQ(frame.width(), renderer.stage_w);
    const int left = (renderer.stage_w - renderer.base.width()) / 2;
    const int top = renderer.stage_h - renderer.base.height();
    for (int y = 0; y < renderer.base.height() * 11 / 12 - 2; ++y) {
        for (int x = 0; x < renderer.base.width() * 5 / 6 - 2; ++x) {
            ASSERT_EQ(frame.pixel(left + x, top + y), renderer.base.pixel(x, y)) << x << ", " << y;
        }
    }
    // Elsewhere the picture moves: the lowered head of sleep changes the top rows.
    EXPECT_FALSE(renderer.render("sleep", 2.0).image.same_pixels(frame));
}

TEST(PuppetMeshRenderer, EyelidsAndMouth)
{
    struct Row {
        double t;
        double amount;
    };
    for (const Row& row : {Row{0.0, 0.0}, Row{0.035, 0.5}, Row{0.09, 1.0}, Row{0.175, 0.5}, Row{0.3, 0.0}}) {
        SCOPED_TRACE(row.t);
        EXPECT_NEAR(PuppetMeshRenderer::_blink_amount(row.t), row.amount, 1e-12);
    }

    Program program;
    PuppetMeshRenderer renderer = program.make(300);
    const Image plain = renderer.base;
    const int eye_x = static_cast<int>(0.455 * plain.width());
    const int eye_y = static_cast<int>(0.114 * plain.height());
    const Image shut = renderer._apply_expression(plain, "blink", 0.09);
    // Fully drawn: the skin colour at alpha 250 over the figure (the Lanczos ringing of a small shape aside).
    const Rgba lid = shut.pixel(eye_x, eye_y);
    EXPECT_NEAR(lid.r, (252 * 250 + 200 * 5) / 255.0, 4.0);
    EXPECT_NEAR(lid.g, (222 * 250 + 60 * 5) / 255.0, 4.0);
    EXPECT_NEAR(lid.b, (208 * 250 + 60 * 5) / 255.0, 4.0);
    EXPECT_TRUE(renderer._apply_expression(plain, "blink", 0.3).same_pixels(plain));
    const Image dozing = renderer._apply_expression(plain, "sleep", 5.0);
    EXPECT_NE(dozing.pixel(eye_x, eye_y), plain.pixel(eye_x, eye_y));
    EXPECT_NE(dozing.pixel(eye_x, eye_y), shut.pixel(eye_x, eye_y)); // 92 % strength
    EXPECT_EQ(plain.pixel(eye_x, eye_y), kFigure); // expressions never draw into their input

    // The mouth shows from an opening of 0.08 on.
    const int mouth_x = static_cast<int>(0.49 * plain.width());
    const int mouth_y = static_cast<int>(0.158 * plain.height());
    EXPECT_TRUE(renderer._draw_talk_mouth(plain, 0.079).is_same(plain));
    EXPECT_NE(renderer._draw_talk_mouth(plain, 0.08).pixel(mouth_x, mouth_y), plain.pixel(mouth_x, mouth_y));
    // Where the voice stays below 0.22 + 0.78 * 0.08^(1/1.25) (about 0.323) talking draws no mouth.
    int quiet = 0;
    int open = 0;
    for (double t = 0.0; t < 6.0; t += 0.01) {
        const double voice = 0.54 + 0.32 * std::sin(8.1 * t) + 0.14 * std::sin(13.7 * t + 0.8);
        const bool drawn = !renderer._apply_expression(plain, "talk", t).is_same(plain);
        EXPECT_EQ(drawn, voice >= 0.22 + 0.78 * std::pow(0.08, 1.0 / 1.25) + 1e-9) << t;
        (drawn ? open : quiet) += 1;
    }
    EXPECT_GT(quiet, 0);
    EXPECT_GT(open, 0);
}

TEST(PuppetMeshRenderer, EmptyCellsAndStillPosesKeepThePixelsOfTheFullWarp)
{
    // A narrow head over a wide body leaves whole mesh cells (10 pixels wide here) empty beside the head; they are
    // left out of the warp, and a still pose reuses its last warp. Neither may change a pixel. The head starts one
    // pixels past a cell edge, within reach of the empty cell's bicubic samples. Drawn at the figure height, so no
    // scaling softens that edge.
    TempDir dir;
    Image idle(60, 100);
    for (int y = 0; y < 100; ++y) {
        const bool head = y < 35;
        for (int x = head ? 21 : 0; x < (head ? 38 : 60); ++x) {
            idle.set_pixel(x, y, {static_cast<std::uint8_t>(80 + y), 60, static_cast<std::uint8_t>(x * 4), 255});
        }
    }
    std::filesystem::create_directories(dir.path() / "tavi/poses");
    encode_png(idle, dir.path() / "tavi/poses/idle.png");
    PuppetMeshRenderer renderer(100, std::nullopt, dir.str());
    renderer.set_pointer_direction(-0.6, 0.4); // with t = 4.5, the head moves left, towards the empty cells
    for (const char* action : {"look", "blink", "drag", "drag", "talk"}) {
        for (const double t : {0.09, 1.7, 4.5}) {
            SCOPED_TRACE(std::string(action) + " at " + std::to_string(t));
            const RendererFrame frame = renderer.render(action, t, 1.0 / 60);
            // The motion is drawn at its own moments.
            const double rate = PuppetMeshRenderer::_motion_rate(action);
            const double moment = rate > 0 ? std::floor(t * rate) / rate : t;
            const PuppetMotion motion = renderer._motion_parameters(action, moment);
            const Image warped = renderer._apply_expression(
                mesh_warp(renderer.base, renderer.base.width(), renderer.base.height(), renderer._mesh(motion)),
                action,
                moment);
            Image expected(renderer.stage_w, renderer.stage_h);
            masked_paste_self(expected,
                warped,
                (renderer.stage_w - renderer.base.width()) / 2,
                renderer.stage_h - renderer.base.height());
            EXPECT_TRUE(frame.image.same_pixels(expected));
        }
    }
}

TEST(PuppetMeshRenderer, NeedsTheIdlePicture)
{
    TempDir program;
    save_figure(program.path() / "tavi/optimized_detail_clean_same_size.png", Figure{});
    save_figure(program.path() / "assets/source/look_1.png", Figure{});
    EXPECT_FALSE(PuppetMeshRenderer::available(std::nullopt, program.str()));
    try {
        (void)PuppetMeshRenderer(80, std::nullopt, program.str());
        ADD_FAILURE() << "built without idle.png";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "网格人物缺少 tavi/poses/idle.png");
    }
    // Without idle.png the source frames come before the reference poses; with it the puppet comes first.
    EXPECT_EQ(PetRenderer("auto", 80, {}, program.str()).name, "source");
    save_figure(program.path() / "tavi/poses/idle.png", Figure{});
    EXPECT_EQ(PetRenderer("auto", 80, {}, program.str()).name, "puppet");
}

} // namespace
} // namespace velquin::render
