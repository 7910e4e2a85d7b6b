/*
 * Builds small coloured figures as PNG files in a temporary folder, loads a TaviReferenceRenderer
 * from them and checks which picture each action ends up drawing. Construction reads the folder
 * and settles the still poses, the frame sequences and the stage size; render and
 * _image_for_action then only pick from those by action and time. So each test must write its
 * files before it calls make(), and a later file needs a new renderer. The colours act as labels:
 * reading the body colour of a drawn frame tells which file it came from.
 */
#include "figure_fixture.hpp"
#include "render/image_ops.hpp"
#include "render/tavi_renderer.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace velquin::render
{
namespace
{

using velquin::testing::body_colour;
using velquin::testing::coloured;
using velquin::testing::Figure;
using velquin::testing::save_figure;

// GoogleTest makes a new fixture object for each test, so every test starts with its own folder
// and no pictures from another one.
class TaviRenderer : public ::testing::Test
{
protected:
    // This folder does not exist until a first picture is saved below it, which the availability
    // test relies on.
    std::filesystem::path tavi() const { return dir.path() / "tavi"; }
    // The base picture is blue (10, 10, 200), so a frame with that body colour shows that the
    // renderer fell back to its default image.
    void base() { save_figure(tavi() / "optimized_detail_clean_same_size.png", coloured(10, 10, 200)); }
    void pose(const std::string& file, const Figure& f) { save_figure(tavi() / "poses" / file, f); }
    // The folder is passed explicitly, so the unusable program folder "/nowhere" proves that
    // nothing is looked up there. Loading happens here, so exceptions and console lines about
    // damaged files come out of this call.
    TaviReferenceRenderer make(int height = 80) { return TaviReferenceRenderer(height, tavi().string(), "/nowhere"); }

    velquin::testing::TempDir dir;
};

// The expected order is the unnumbered still, then 2 before 10; sorting the names as text would
// put wave_10 before wave_2.
TEST_F(TaviRenderer, CandidatesInNumericOrderWithStillFirst)
{
    // Besides the valid names there are three near misses: a suffix that is no number, a longer
    // action name that merely begins with "wave", and a prefixed name that belongs only to the
    // "tavi_" search.
    for (const char* name : {"wave_2.png", "wave_10.png", "wave.png", "wave_x.png", "wavey_1.png", "tavi_wave_3.png"}) {
        pose(name, Figure{});
    }
    // The part after "blink_" is "seq_1", not a plain number, so this file must not become a frame
    // of blink.
    pose("blink_seq_1.png", Figure{});
    const std::string root = (tavi() / "poses").string();
    EXPECT_EQ(_pose_sequence_candidates("wave", "", root),
        (std::vector<std::string>{root + "/wave.png", root + "/wave_2.png", root + "/wave_10.png"}));
    EXPECT_EQ(_pose_sequence_candidates("wave", "tavi_", root), std::vector<std::string>{root + "/tavi_wave_3.png"});
    EXPECT_TRUE(_pose_sequence_candidates("blink", "", root).empty());
}

// Walks one folder through growing and shrinking contents, so the order of the steps matters: each
// expectation describes the files present at that moment.
TEST_F(TaviRenderer, AvailabilityAndMissingBasePicture)
{
    EXPECT_FALSE(TaviReferenceRenderer::available(tavi().string(), "/nowhere"));
    save_figure(tavi() / "reference_full_wink.png", Figure{});
    // A base picture alone does not make the folder available; the pose saved next tips the
    // answer.
    EXPECT_FALSE(TaviReferenceRenderer::available(tavi().string(), "/nowhere"));
    pose("wave.png", Figure{});
    EXPECT_TRUE(TaviReferenceRenderer::available(tavi().string(), "/nowhere"));
    // Only the wave pose is left now, which is neither a base picture nor a rest pose, so
    // construction has to throw.
    std::filesystem::remove(tavi() / "reference_full_wink.png");
    // Without a base picture or a rest pose the error names the folder and every file it looked for.
    try {
        make();
        ADD_FAILURE() << "built without a base picture";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // Comparing with the renderer's own message function would pass even for an empty text, so
        // the loop below checks the wording itself, file by file.
        EXPECT_EQ(message, TaviReferenceRenderer::missing_pictures_message(tavi().string()));
        for (const char* name : {"找不到可用的tavi角色图片：",
                 "idle.png",
                 "rest.png",
                 "neutral.png",
                 "poses",
                 "optimized_detail_clean_same_size.png",
                 "reference_full_walk.png"}) {
            EXPECT_NE(message.find(name), std::string::npos) << name << " in " << message;
        }
        EXPECT_NE(message.find(tavi().string()), std::string::npos) << message;
    }
    // A pack of poses stands on its rest pose: idle.png in poses/ or in the folder itself.
    for (const std::filesystem::path& idle : {tavi() / "poses" / "idle.png", tavi() / "idle.png"}) {
        SCOPED_TRACE(idle.string());
        save_figure(idle, Figure{});
        EXPECT_FALSE(make().render("rest", 0.0).image.empty());
        // Removing the file after each round makes the second round depend on idle.png in the
        // folder itself, not on the one left in poses/.
        std::filesystem::remove(idle);
    }
    // The default folder lies in the program folder.
    EXPECT_TRUE(TaviReferenceRenderer::available(std::nullopt, dir.str()));
    // An empty folder string counts like no folder at all and leads to the default folder.
    EXPECT_TRUE(TaviReferenceRenderer::available(std::string(), dir.str()));
}

// Each colour marks one candidate file, so the winner can be read off the loaded pose. The search
// place counts before the name, and the name's prefix decides last.
TEST_F(TaviRenderer, PoseChoiceFollowsRootsNamesAndPrefixes)
{
    base();
    save_figure(tavi() / "happy.png", coloured(0, 200, 0)); // folder itself: loses to poses/
    pose("smile.png", coloured(200, 200, 0)); // later name under poses/ still wins
    pose("tavi_shy.png", coloured(150, 0, 150)); // prefix found
    pose("pose_shy.png", coloured(0, 150, 150)); // later prefix loses
    const auto renderer = make();
    EXPECT_EQ(body_colour(renderer.pose_images.at("happy")), (Rgba{200, 200, 0, 255}));
    EXPECT_EQ(body_colour(renderer.pose_images.at("shy")), (Rgba{150, 0, 150, 255}));
    EXPECT_EQ(renderer.pose_images.count("wave"), 1u); // wave -> happy -> smile
    // No idle, rest or neutral picture exists, so rest gets no entry instead of borrowing one of
    // the other poses.
    EXPECT_EQ(renderer.pose_images.count("rest"), 0u);
}

// A damaged pose picture is optional: it is left out with one console line each and the rest of the character loads;
// a pose with no picture left counts as missing, so its action takes the next pose name of its row.
TEST_F(TaviRenderer, BrokenPosePicturesAreSkipped)
{
    base();
    pose("idle.png", coloured(200, 0, 0));
    pose("blink.png", Figure{});
    const auto blink = tavi() / "poses" / "blink.png";
    std::filesystem::resize_file(blink, std::filesystem::file_size(blink) / 2); // truncated
    dir.write("tavi/poses/happy.png", "not a picture");
    pose("smile.png", coloured(200, 200, 0));
    pose("wave_1.png", Figure{});
    dir.write("tavi/poses/wave_2.png", std::string("\x89PNG\r\n\x1a\n", 8)); // signature only
    pose("wave_3.png", coloured(0, 0, 200)); // differs from the first, so the two do not collapse into a still

    ::testing::internal::CaptureStdout();
    // The skip messages are printed during construction, so the capture has to enclose exactly
    // this call.
    auto renderer = make();
    const std::string out = ::testing::internal::GetCapturedStdout();

    for (const char* file : {"blink.png", "happy.png", "wave_2.png"}) {
        SCOPED_TRACE(file);
        const std::string line = "[启动信息] 跳过损坏的姿势图片（其余照常加载）：cannot decode PNG image '"
            + (tavi() / "poses" / file).string() + "'";
        const auto at = out.find(line);
        // This must stop the test on failure: with npos, at + 1 would wrap to 0 and the check for
        // a second line would mean nothing.
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "one line per picture";
    }
    // Three line ends in total also rule out messages about the good pictures.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    // blink falls back to idle, happy to smile, and the wave keeps its two good frames.
    EXPECT_EQ(body_colour(renderer.pose_images.at("blink")), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(body_colour(renderer.pose_images.at("happy")), (Rgba{200, 200, 0, 255}));
    // Shy has no picture of its own here and reaches smile as well, past the damaged happy.png.
    EXPECT_EQ(body_colour(renderer.pose_images.at("shy")), (Rgba{200, 200, 0, 255}));
    ASSERT_TRUE(renderer._has_motion_frames("wave"));
    // Frames 1 and 3 remain; the damaged second one leaves no gap in the sequence.
    EXPECT_EQ(renderer.pose_sequences.at("wave").size(), 2u);
    EXPECT_EQ(body_colour(renderer.render("blink", 0.0).image), (Rgba{200, 0, 0, 255}));
}

// The base picture is the character itself: when it is damaged, loading fails with the decoder's message.
TEST_F(TaviRenderer, BrokenBasePictureFails)
{
    base();
    pose("idle.png", coloured(200, 0, 0));
    const auto file = tavi() / "optimized_detail_clean_same_size.png";
    // The closing IEND chunk of a PNG takes 12 bytes, so cutting 20 also reaches into the chunk
    // before it.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 20);
    save_figure(tavi() / "reference_full_walk.png", Figure{}); // a later base picture is not a stand-in
    try {
        make();
        ADD_FAILURE() << "built from a truncated base picture";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot decode PNG image '" + file.string() + "'"), std::string::npos)
            << error.what();
    }
}

// Actions without a picture get no entry at loading; the fallback to rest happens when they are
// drawn.
TEST_F(TaviRenderer, OnlyIdleStillDrawsRestForUnmatchedActions)
{
    base();
    pose("idle.png", coloured(200, 0, 0));
    auto renderer = make();
    EXPECT_FALSE(renderer._has_motion_frames("rest"));
    EXPECT_EQ(renderer.pose_images.count("typing"), 0u);
    EXPECT_EQ(renderer.pose_images.count("drag"), 0u);
    const Image rest = renderer.render("rest", 0.0).image;
    for (const char* action : {"typing", "wink", "drag", "idle", "no_such_action"}) {
        SCOPED_TRACE(action);
        // Rest was drawn at 0.0 and these at 2.0, so equality also shows that time adds no
        // movement to the still.
        EXPECT_TRUE(renderer.render(action, 2.0).image.same_pixels(rest));
    }
}

TEST_F(TaviRenderer, NoRestPoseDrawsDefaultImage)
{
    base();
    auto renderer = make();
    EXPECT_TRUE(renderer.pose_images.empty());
    EXPECT_EQ(body_colour(renderer.render("idle", 1.0).image), (Rgba{10, 10, 200, 255}));
}

// The three files hold equal default figures, so playing them would show nothing new; they become
// one still pose and the action has no motion.
TEST_F(TaviRenderer, IdenticalNumberedFramesCollapseToStill)
{
    base();
    for (int i = 1; i <= 3; ++i) {
        pose("nod_" + std::to_string(i) + ".png", Figure{});
    }
    auto renderer = make();
    EXPECT_EQ(renderer.pose_images.count("nod"), 1u);
    EXPECT_FALSE(renderer._has_motion_frames("nod"));
}

// The second figure stands elsewhere in its file, and loading must shift it so that legs and
// ground line up, or the walk would jump from frame to frame.
TEST_F(TaviRenderer, DriftingFramesAreRealignedOnLegsAndGround)
{
    base();
    Figure a;
    Figure b;
    b.centre_x = 40; // drifted right
    b.top = 4;
    b.bottom = 80; // and up
    b.colour = {0, 0, 0, 255};
    pose("walk_1.png", a);
    pose("walk_2.png", b);
    auto renderer = make();
    ASSERT_TRUE(renderer._has_motion_frames("walk"));
    const auto& frames = renderer.pose_sequences.at("walk");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].width(), frames[1].width());
    for (const auto& frame : frames) {
        const auto box = alpha_bounding_box(frame);
        ASSERT_TRUE(box);
        // The box's bottom is the edge just past the last visible row, so equality with the height
        // means the feet touch the lower border.
        EXPECT_EQ(box->bottom, frame.height());
        // Placement is on whole pixels, so the measured leg centre may sit half a pixel off the recorded one.
        EXPECT_NEAR(TaviReferenceRenderer::_body_anchor_x(frame), renderer._image_anchor_x(frame), 0.5);
    }
    // The recorded anchor must agree exactly. The measured ones may each be off by 0.5, so between
    // the two frames they may differ by up to 1.0.
    EXPECT_EQ(renderer._image_anchor_x(frames[0]), renderer._image_anchor_x(frames[1]));
    EXPECT_NEAR(
        TaviReferenceRenderer::_body_anchor_x(frames[0]), TaviReferenceRenderer::_body_anchor_x(frames[1]), 1.0);
}

TEST_F(TaviRenderer, StretchIsTallerAndStageFollows)
{
    base();
    auto plain = make(100);
    // The stage is 1.12 times the tallest picture: 100 gives 112. With the stretch pose, itself
    // 112 high, it becomes 1.12 * 112 = 125.44, cut to 125.
    EXPECT_EQ(plain.stage_h, 112);
    pose("stretch.png", Figure{});
    auto renderer = make(100);
    EXPECT_EQ(renderer.pose_images.at("stretch").height(), 112);
    EXPECT_EQ(renderer.stage_h, static_cast<int>(1.12 * 112));
    EXPECT_GE(renderer.stage_w, 72);
    // Most of these actions have no picture of their own, yet each frame must fill the same stage,
    // as the size may not change between actions.
    for (const char* action : {"rest", "stretch", "wave", "typing", "wake_soft", "shy_soft"}) {
        const Image frame = renderer.render(action, 0.2).image;
        EXPECT_EQ(frame.width(), renderer.stage_w) << action;
        EXPECT_EQ(frame.height(), renderer.stage_h) << action;
    }
}

TEST_F(TaviRenderer, BackAndForthAndLoopingFrameSelection)
{
    base();
    const std::vector<Rgba> colours = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}};
    for (int i = 0; i < 3; ++i) {
        Figure f;
        f.colour = colours[static_cast<std::size_t>(i)];
        // Both actions get the same three pictures, so a difference between them can only come
        // from how time is turned into a frame.
        pose("happy_" + std::to_string(i + 1) + ".png", f);
        pose("nod_" + std::to_string(i + 1) + ".png", f);
    }
    auto renderer = make();
    // happy: rate 16, track 0 1 2 1.
    const std::vector<std::pair<double, std::size_t>> happy = {{0.0, 0}, {0.1, 1}, {0.15, 2}, {0.2, 1}, {0.25, 0}};
    // The step is trunc(16t) mod 4 on the track: 0.15 gives 2.4, step 2, frame 2; 0.2 gives 3.2,
    // step 3, frame 1 again on the way back.
    for (const auto& [t, index] : happy) {
        SCOPED_TRACE(t);
        EXPECT_EQ(body_colour(renderer._image_for_action("happy", t)), colours[index]);
    }
    // nod: rate 14, looping 0 1 2 0.
    const std::vector<std::pair<double, std::size_t>> nod = {{0.0, 0}, {0.08, 1}, {0.15, 2}, {0.22, 0}};
    // Here the step is trunc(14t) mod 3: 0.15 gives 2.1, frame 2, and 0.22 gives 3.08, which wraps
    // to frame 0.
    for (const auto& [t, index] : nod) {
        SCOPED_TRACE(t);
        EXPECT_EQ(body_colour(renderer._image_for_action("nod", t)), colours[index]);
    }
}

TEST_F(TaviRenderer, BlinkCrossFadesBetweenFrames)
{
    base();
    pose("blink_1.png", coloured(200, 0, 0));
    pose("blink_2.png", coloured(0, 0, 200));
    auto renderer = make();
    const Image first = renderer._image_for_action("blink", 0.0);
    // At 6.8 frames per second this is position 1.007, just past the start of frame 1, where the
    // blend is still too faint to change the colour.
    const Image second = renderer._image_for_action("blink", 1.0 / 6.8 + 0.001);
    EXPECT_EQ(body_colour(first), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(body_colour(second), (Rgba{0, 0, 200, 255}));
    // t = 0.25: position 1.7, weight 0.784 from frame 1 toward frame 0.
    const Rgba mixed = body_colour(renderer._image_for_action("blink", 0.25));
    // A weight of 0.784 leaves red near 200 * 0.784 = 157 and blue near 200 * 0.216 = 43; the
    // bounds are wide so that rounding does not matter.
    EXPECT_GT(mixed.r, 120);
    EXPECT_LT(mixed.r, 190);
    EXPECT_GT(mixed.b, 10);
}

TEST_F(TaviRenderer, TypingSwitchesInAndOutOfLook)
{
    base();
    pose("look.png", coloured(0, 200, 0));
    pose("talk_1.png", coloured(200, 0, 0));
    pose("talk_2.png", coloured(200, 0, 100));
    auto renderer = make();
    const auto colour_at = [&](double t) { return body_colour(renderer.render("typing", t).image); };
    EXPECT_EQ(colour_at(0.03), (Rgba{0, 200, 0, 255}));
    // Both talk pictures have red 200 and differ only in blue, so this holds whichever of them is
    // showing.
    EXPECT_EQ(colour_at(1.0).r, 200);
    EXPECT_EQ(colour_at(3.0), (Rgba{0, 200, 0, 255}));
}

// With a single walk picture the renderer must not fake steps by moving it; the times are spread
// so that a sway would show up in one of them.
TEST_F(TaviRenderer, WalkWithoutMotionFramesStaysStill)
{
    base();
    pose("walk.png", Figure{});
    auto renderer = make();
    const Image a = renderer.render("walk", 0.0).image;
    for (double t : {0.3, 0.7, 1.3}) {
        EXPECT_TRUE(renderer.render("walk", t).image.same_pixels(a)) << t;
    }
}

TEST_F(TaviRenderer, StageClampKeepsTheFigureOnTheGroundAndInside)
{
    base();
    auto renderer = make();
    // Dereferences the box without a check, so it may only be given a canvas with something
    // visible on it.
    const auto bottom_of = [](const Image& canvas) { return alpha_bounding_box(canvas)->bottom; };
    const Image grounded = renderer._canvas_draw(renderer.default_image);
    EXPECT_EQ(bottom_of(grounded), renderer.stage_h);
    // A downward offset cannot sink the figure below the ground line; an upward one lifts it.
    EXPECT_EQ(bottom_of(renderer._canvas_draw(renderer.default_image, 0, 7)), renderer.stage_h);
    EXPECT_EQ(bottom_of(renderer._canvas_draw(renderer.default_image, 0, -2)), renderer.stage_h - 2);
    // Sideways the figure stays inside the stage.
    const auto far_right = alpha_bounding_box(renderer._canvas_draw(renderer.default_image, 500, 0));
    // An offset of 500 lies far beyond the stage, so only clamping can keep the figure's edge
    // within the width.
    EXPECT_LE(far_right->right, renderer.stage_w);
    const auto far_left = alpha_bounding_box(renderer._canvas_draw(renderer.default_image, -500, 0));
    EXPECT_GE(far_left->left, 0);
}

TEST_F(TaviRenderer, StillPoseRepeatsTheSameFrameObject)
{
    base();
    pose("idle.png", Figure{});
    auto renderer = make();
    const Image first = renderer.render("rest", 0.0).image;
    const Image second = renderer.render("rest", 5.0).image;
    // is_same asks for the very same frame, where same_pixels would accept an equal copy; a caller
    // can thus tell cheaply that nothing has to be redrawn.
    EXPECT_TRUE(first.is_same(second));
    EXPECT_FALSE(first.is_same(renderer.render("glance", 0.5).image));
}

} // namespace
} // namespace velquin::render
