#include "figure_fixture.hpp"
#include "render/pet_renderer.hpp"
#include "render/png_io.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace velquin::render
{
namespace
{

using velquin::testing::Figure;
using velquin::testing::save_figure;

TEST(PetRendererFacade, AvailabilityAndErrors)
{
    velquin::testing::TempDir program;
    EXPECT_FALSE(PetRenderer::available("auto", {}, program.str()));
    EXPECT_FALSE(PetRenderer::available("tavi", {}, program.str()));
    try {
        (void)PetRenderer("auto", 80, {}, program.str());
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
    folders.home = home.str();
    EXPECT_TRUE(PetRenderer::available("tavi", folders, program.str()));
    EXPECT_EQ(PetRenderer("tavi", 80, folders, program.str()).name, "tavi");
}

TEST(PetRendererFacade, PreviewCreatesFoldersAndWritesStage)
{
    velquin::testing::TempDir program;
    save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", Figure{});
    const std::string output = program.child("out/deeper/preview.png");
    render_preview(output, "look", 90, "tavi", {}, program.str(), 1.7e9);
    const Image written = decode_png(output);
    PetRenderer renderer("tavi", 90, {}, program.str());
    const Image expected = renderer.render("look", 1.7e9).image;
    EXPECT_EQ(written.width(), expected.width());
    EXPECT_EQ(written.height(), expected.height());
    EXPECT_TRUE(written.same_pixels(expected)) << "the file holds the frame itself, not only its size";
    EXPECT_THROW(render_preview(program.child("x.png"),
                     "look",
                     90,
                     "tavi",
                     {std::nullopt, program.child("none"), std::nullopt, std::nullopt, "", false},
                     program.str(),
                     0.0),
        std::runtime_error);
}

} // namespace
} // namespace velquin::render
