// The character packs the build draws (layered model, numbered frames, timed frames, the puppet's idle picture),
// loaded from the folders the renderers look in by default and drawn by the real renderers.

#include "render/image_ops.hpp"
#include "render/model_gf_renderer.hpp"
#include "render/puppet_renderer.hpp"
#include "render/sequence_renderer.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace velquin::render
{
namespace
{

namespace fs = std::filesystem;

constexpr int kHeight = 160;
constexpr int kStageHeight = 179; // trunc(160 * 1.12)

const std::set<std::string> kSequenceActions = {"idle", "look", "blink", "wave", "walk", "typing", "sleep", "stretch"};

std::string build_dir()
{
    const char* build = std::getenv("VELQUIN_BUILD_DIR");
    return build ? build : "";
}

/// A frame of the expected height whose figure fills most of it (not blank, not a stray speck).
void expect_figure(const RendererFrame& frame, int stage_width)
{
    EXPECT_EQ(frame.image.width(), stage_width);
    EXPECT_EQ(frame.image.height(), kStageHeight);
    const std::optional<Box> visible = alpha_bounding_box(frame.image);
    ASSERT_TRUE(visible.has_value());
    EXPECT_GE(visible->height(), kHeight * 3 / 4);
    EXPECT_GE(visible->width(), kHeight / 4);
}

std::set<std::string> names_of(const SequenceFrameRenderer& renderer)
{
    std::set<std::string> names;
    for (const auto& [action, frames] : renderer.action_frames) {
        names.insert(action);
    }
    return names;
}

TEST(GeneratedPacks, LayeredPackRunsInLayeredModeWithEveryLayer)
{
    ASSERT_FALSE(build_dir().empty());
    ModelGFRenderer renderer(kHeight, std::nullopt, build_dir());
    EXPECT_EQ(renderer.folder, fs::path(build_dir()) / "assets" / "model_gf");
    ASSERT_FALSE(renderer._fallback_only);
    // A layer of another canvas would have been dropped, so this also says they all share one.
    EXPECT_EQ(renderer.layers.size(), ModelGFRenderer::LAYER_FILES().size());
    const int stage_width = std::max(72, renderer.layers.at("body_outfit_stand_front").width() + 8);
    for (const char* action : {"rest", "walk", "wave", "blink", "sleep"}) {
        for (const double t : {0.0, 0.8, 4.95}) {
            SCOPED_TRACE(std::string(action) + " at " + std::to_string(t));
            expect_figure(renderer.render(action, t), stage_width);
        }
    }
}

TEST(GeneratedPacks, LayeredPackWholeFiguresCarryTheFallback)
{
    // Only the two whole-figure pictures: the mode the pack falls back to when its layer set is incomplete.
    const velquin::testing::TempDir dir;
    const fs::path& folder = dir.path();
    for (const char* name : {"reference_full_walk.png", "reference_full_wink.png"}) {
        fs::copy_file(fs::path(build_dir()) / "assets" / "model_gf" / name, folder / name);
    }
    ModelGFRenderer renderer(kHeight, folder.string(), build_dir());
    ASSERT_TRUE(renderer._fallback_only);
    for (const char* action : {"walk", "blink"}) {
        SCOPED_TRACE(action);
        const RendererFrame frame = renderer.render(action, 0.3);
        EXPECT_EQ(frame.image.height(), kStageHeight);
        ASSERT_TRUE(alpha_bounding_box(frame.image).has_value());
    }
}

TEST(GeneratedPacks, NumberedFramePackLoadsEveryActionByName)
{
    const fs::path folder = fs::path(build_dir()) / "assets" / "source";
    std::map<std::string, std::size_t> files_per_action;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string stem = entry.path().stem().string();
        ASSERT_EQ(stem.rfind("girlfriend_q_", 0), 0U) << stem;
        stem = stem.substr(std::string("girlfriend_q_").size());
        ++files_per_action[stem.substr(0, stem.rfind('_'))];
    }
    SequenceFrameRenderer renderer(kHeight, folder.string(), build_dir());
    EXPECT_TRUE(renderer.anim_config.empty()); // no description here: frames come from the file names
    EXPECT_EQ(names_of(renderer), kSequenceActions);
    for (const auto& [action, frames] : renderer.action_frames) {
        SCOPED_TRACE(action);
        EXPECT_EQ(frames.size(), files_per_action[action]);
        for (const Image& frame : frames) {
            EXPECT_EQ(frame.height(), kHeight); // cropped to the figure, then scaled to the figure height
        }
        const Image& first = renderer._get_frames(action).front();
        expect_figure(renderer.render(action, 0.0), std::max(72, first.width() + 8));
    }
}

TEST(GeneratedPacks, TimedFramePackIsTheDefaultAndLoadsByDescription)
{
    SequenceFrameRenderer renderer(kHeight, std::nullopt, build_dir());
    EXPECT_EQ(renderer.source_dir, fs::path(build_dir()) / "assets" / "source_optimized");
    ASSERT_FALSE(renderer.anim_config.empty());
    EXPECT_EQ(names_of(renderer), kSequenceActions);
    for (const auto& [action, frames] : renderer.action_frames) {
        SCOPED_TRACE(action);
        EXPECT_EQ(frames.size(), renderer.anim_config[action].size()) << "every listed file exists";
        const Image& first = renderer._get_frames(action).front();
        expect_figure(renderer.render(action, 0.0), std::max(72, first.width() + 8));
    }
    // Per-frame durations, not six per second: blink lasts 0.06, 0.05 and 0.12 s.
    EXPECT_EQ(renderer._frame_index("blink", 0.07), 1U);
    EXPECT_EQ(renderer._frame_index("blink", 0.2), 2U);
}

TEST(GeneratedPacks, PuppetBendsTheDefaultIdlePicture)
{
    PuppetMeshRenderer renderer(kHeight, std::nullopt, build_dir());
    EXPECT_EQ(renderer.base.height(), kHeight);
    for (const char* action : {"look", "blink", "talk"}) {
        SCOPED_TRACE(action);
        expect_figure(renderer.render(action, 0.1, 1.0 / 60), renderer.stage_w);
    }
}

} // namespace
} // namespace velquin::render
