/*
 * Runs Live2DRenderer against test bridges copied beside a temporary program folder, covering
 * failed construction, rendering, the bridge lookup and the automatic choice made by PetRenderer.
 * Both the bridge and a complete model must be in place before a renderer is built, so each test
 * lays out its folders first. Error texts are compared in full, because some come from the
 * renderer and others must pass through from the bridge.
 */
#include "render/live2d_check.hpp"
#include "render/live2d_model_fixture.hpp"
#include "render/live2d_renderer.hpp"
#include "render/pet_renderer.hpp"
#include "render/png_io.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velquin::render
{
namespace
{

namespace fs = std::filesystem;
using velquin::testing::TempDir;

using velquin::testing::kCompleteModel;
using velquin::testing::write_complete_model;

/// Puts the test bridge (the complete one, or one lacking render_frame) beside a program in `program`.
void install_bridge(const std::string& folder, bool complete = true)
{
    fs::create_directories(folder);
    // Whichever bridge is copied, it takes the file name the lookup expects, so the incomplete one
    // is found and then turned down for its content.
    fs::copy_file(complete ? LIVE2D_TEST_BRIDGE : LIVE2D_INCOMPLETE_BRIDGE,
        fs::path(folder) / live2d_runtime_file_name(),
        fs::copy_options::overwrite_existing);
}

// Goes through four obstacles: no bridge, a bridge lacking a function, an incomplete model, and a
// bridge that refuses a complete model. Only in the last case does available say true, so a true
// answer does not promise that construction succeeds.
TEST(Live2DRenderer, FailureTextsAndAvailability)
{
    TempDir program;
    write_complete_model(program, "tavi/live2d");
    // Rules out the model as the cause, so the refusals that follow can only come from the absent
    // bridge.
    EXPECT_TRUE(inspect_live2d_model(std::nullopt, program.str()).model_ready());
    // Complete model, no bridge.
    EXPECT_FALSE(Live2DRenderer::available(std::nullopt, program.str()));
    try {
        (void)Live2DRenderer(100, std::nullopt, program.str());
        ADD_FAILURE() << "built without a bridge";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "未安装Live2D运行时桥接模块，已保留PNG回退");
    }

    // A bridge lacking a protocol function counts as absent.
    TempDir partial;
    install_bridge(partial.str(), false);
    write_complete_model(partial, "tavi/live2d");
    EXPECT_FALSE(_live2d_runtime_module(partial.str()).has_value());
    EXPECT_FALSE(Live2DRenderer::available(std::nullopt, partial.str()));

    // The model check comes first.
    TempDir bridged;
    install_bridge(bridged.str());
    // Names three files, of which only t.png gets written. The expected message therefore lists
    // m.moc3 and u.png, joined by a comma and a space.
    bridged.write("model/a.model3.json", R"({"FileReferences": {"Moc": "m.moc3", "Textures": ["t.png", "u.png"]}})");
    bridged.write("model/t.png", "x");
    EXPECT_FALSE(Live2DRenderer::available(bridged.child("model"), bridged.str()));
    try {
        (void)Live2DRenderer(100, bridged.child("model"), bridged.str());
        ADD_FAILURE() << "built from an incomplete model";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Live2D模型不完整：m.moc3, u.png");
    }
    // The bridge's own refusal passes unchanged.
    write_complete_model(bridged, "refuse");
    // The files here are the same as in any complete model; only the folder name differs, and
    // availability does not ask the bridge for its opinion.
    EXPECT_TRUE(Live2DRenderer::available(bridged.child("refuse"), bridged.str()));
    try {
        (void)Live2DRenderer(100, bridged.child("refuse"), bridged.str());
        ADD_FAILURE() << "the bridge refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "test bridge refuses this model");
    }
}

TEST(Live2DRenderer, FramesComeFromTheBridge)
{
    TempDir program;
    install_bridge(program.str());
    write_complete_model(program, "tavi/live2d");
    Live2DRenderer renderer(120, std::nullopt, program.str());

    const RendererFrame image = renderer.render("wave", 1.5, 0.016);
    // Asserted rather than expected, because the pixel reads below need an image of at least this
    // size.
    ASSERT_EQ(image.image.width(), 60);
    ASSERT_EQ(image.image.height(), 120);
    EXPECT_EQ(image.image.pixel(10, 10), (Rgba{4, 15, 16, 255}));
    EXPECT_EQ(std::make_pair(image.offset_x, image.offset_y), std::make_pair(0, 0));

    const RendererFrame framed = renderer.render("offset", 0.0);
    EXPECT_EQ(std::make_pair(framed.offset_x, framed.offset_y), std::make_pair(3, -2));
    // The frame owns its pixels: the bridge reusing its buffer does not change a frame handed out earlier.
    EXPECT_EQ(image.image.pixel(0, 0), (Rgba{4, 15, 16, 255}));

    try {
        renderer.render("bogus", 0.0);
        ADD_FAILURE() << "accepted an unusable result";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Live2D运行时返回了不支持的画面格式");
    }
    try {
        // Unlike the unusable result above, which gets the renderer's own message, a failure
        // raised by the bridge keeps its text. The same renderer object serves both calls, so a
        // rejected frame does not stop later ones from reaching the bridge.
        renderer.render("fail", 0.0);
        ADD_FAILURE() << "a failing bridge went unnoticed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "test bridge cannot draw fail");
    }
}

TEST(Live2DRenderer, BridgeIsLoadedFromTheProgramFolderOnly)
{
    TempDir program;
    write_complete_model(program, "tavi/live2d");
    // Beside the model and in the current folder it is never picked up.
    install_bridge(program.child("tavi/live2d"));
    install_bridge(program.child("cwd"));
    const fs::path before = fs::current_path();
    fs::current_path(program.child("cwd"));
    // A hit in any of the three lookups makes this true. The last is the sharpest: "." names the
    // current folder, where a bridge does lie, and it must still not be found.
    const bool found = _live2d_runtime_module(program.str()).has_value()
        || _live2d_runtime_module("relative/folder").has_value() || _live2d_runtime_module(".").has_value();
    // The current folder is restored before the expectations run, which is why the outcome is kept
    // in a variable.
    fs::current_path(before);
    EXPECT_FALSE(found);
    EXPECT_FALSE(Live2DRenderer::available(std::nullopt, program.str()));
}

TEST(Live2DRenderer, AutoOrderPutsACompleteBridgedModelFirst)
{
    // Complete model without a bridge: skipped, the next available renderer wins.
    TempDir plain;
    write_complete_model(plain, "tavi/live2d");
    // With no bridge and no pictures yet, even the automatic choice has nothing to offer; the
    // single walk picture written below changes that.
    EXPECT_FALSE(PetRenderer::available("auto", {}, plain.str()));
    EXPECT_FALSE(PetRenderer::available("live2d", {}, plain.str()));
    fs::create_directories(plain.path() / "assets/model_gf");
    encode_png(Image(20, 40, {9, 9, 9, 255}), plain.path() / "assets/model_gf/reference_full_walk.png");
    EXPECT_EQ(PetRenderer("auto", 80, {}, plain.str()).name, "model_gf");

    TempDir bridged;
    install_bridge(bridged.str());
    write_complete_model(bridged, "tavi/live2d");
    EXPECT_TRUE(PetRenderer::available("auto", {}, bridged.str()));
    PetRenderer renderer("auto", 80, {}, bridged.str());
    EXPECT_EQ(renderer.name, "live2d");
    // The frame is as high as the 80 given to PetRenderer, so the height reaches the chosen
    // renderer.
    EXPECT_EQ(renderer.render("look", 0.0).image.height(), 80);
}

} // namespace
} // namespace velquin::render
