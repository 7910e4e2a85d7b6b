#include "render/png_io.hpp"
#include "render/sequence_renderer.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace velquin::render
{
namespace
{

using velquin::testing::TempDir;

/// A 20 x 40 opaque frame of one colour; the colour tells the frames apart on the stage.
void save_frame(const TempDir& dir, const std::string& name, std::uint8_t red)
{
    std::filesystem::create_directories((dir.path() / name).parent_path());
    encode_png(Image(20, 40, {red, 10, 10, 255}), dir.path() / name);
}

/// The red value in the middle of the stage, where every frame lies.
int shown(SequenceFrameRenderer& renderer, const std::string& action, double t)
{
    const Image image = renderer.render(action, t).image;
    return image.pixel(image.width() / 2, image.height() - 10).r;
}

TEST(SequenceFrameRenderer, FileNamesGiveActionsAndNumericFrameOrder)
{
    TempDir dir;
    save_frame(dir, "src/girlfriend_q_look_0.png", 1);
    save_frame(dir, "src/wave_2.png", 22);
    save_frame(dir, "src/wave_10.png", 30);
    save_frame(dir, "src/wave_1.png", 21);
    save_frame(dir, "src/idle.png", 99); // no frame number: ignored
    save_frame(dir, "src/wave_x.png", 98);
    SequenceFrameRenderer renderer(40, dir.child("src"), dir.str());
    ASSERT_EQ(renderer.action_frames.size(), 2U);
    EXPECT_EQ(renderer.action_frames[0].first, "look");
    EXPECT_EQ(renderer.action_frames[1].first, "wave");
    // Six frames per second: index trunc(6t) mod 3 over wave_1, wave_2, wave_10.
    for (const auto& [t, red] : {std::pair{0.0, 21}, {0.2, 22}, {0.4, 30}, {0.55, 21}}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(shown(renderer, "wave", t), red);
    }
    EXPECT_EQ(shown(renderer, "glance", 3.0), 1); // fallback row: look
    EXPECT_EQ(shown(renderer, "wink", 0.2), 22); // no blink or wink frames: wave
    EXPECT_EQ(shown(renderer, "happy", 0.0), 1); // no row: the first action loaded
    EXPECT_EQ(shown(renderer, "sleep", 0.0), 1); // sleep, rest, idle all missing: the first action as well

    // Each frame stands centred on the bottom edge of its own stage; the same frame comes back unchanged.
    const RendererFrame frame = renderer.render("wave", 0.0);
    EXPECT_EQ(frame.image.width(), 72);
    EXPECT_EQ(frame.image.height(), 44);
    EXPECT_EQ(frame.image.pixel(26, 43).a, 255);
    EXPECT_EQ(frame.image.pixel(25, 43).a, 0);
    EXPECT_EQ(frame.image.pixel(26, 3).a, 0);
    EXPECT_EQ(frame.image.pixel(26, 4).a, 255);
    EXPECT_TRUE(frame.image.is_same(renderer.render("wave", 0.05).image));
}

TEST(SequenceFrameRenderer, DescriptionTimesFramesAndCountsSkippedEntries)
{
    TempDir dir;
    for (int i = 1; i <= 3; ++i) {
        save_frame(dir, "src/w" + std::to_string(i) + ".png", static_cast<std::uint8_t>(20 + i));
        save_frame(dir, "src/k" + std::to_string(i) + ".png", static_cast<std::uint8_t>(40 + i));
    }
    std::filesystem::remove(dir.path() / "src/k2.png");
    save_frame(dir, "src/s1.png", 61);
    save_frame(dir, "src/s2.png", 62);
    dir.write("src/animation.json",
        "\xEF\xBB\xBF{\"actions\": {"
        "\"wave\": [{\"file\": \"w1.png\", \"duration\": 0.2}, {\"file\": \"w2.png\", \"duration\": 0.3},"
        "           {\"file\": \"w3.png\", \"duration\": 0.5}],"
        "\"walk\": [{\"file\": \"k1.png\", \"duration\": 0.2}, {\"file\": \"k2.png\", \"duration\": 0.3},"
        "           {\"file\": \"k3.png\", \"duration\": 0.5}],"
        "\"talk\": [{\"file\": \"w1.png\"}, {\"file\": \"w2.png\"}, {\"file\": \"w3.png\", \"duration\": 0.2}],"
        "\"sleep\": [{\"file\": \"s1.png\", \"duration\": 0}, {\"file\": \"s2.png\", \"duration\": 0}],"
        "\"gone\": [{\"file\": \"missing.png\"}, {}]},"
        "\"other\": 5}");
    SequenceFrameRenderer renderer(40, dir.child("src"), dir.str());
    struct Row {
        const char* action;
        double t;
        int red;
    };
    for (const Row& row : {Row{"wave", 1.1, 21},
             Row{"wave", 1.45, 22},
             Row{"wave", 1.9, 23},
             Row{"walk", 1.1, 41},
             Row{"walk", 1.45, 43}, // second entry skipped at loading: index 1 is k3
             Row{"walk", 1.9, 43}, // index 2 capped to the last loaded frame
             Row{"talk", 0.15, 22}, // missing durations count 0.1
             Row{"talk", 0.35, 23},
             Row{"sleep", 0.0, 61}, // no duration at all: the first frame is held
             Row{"sleep", 7.3, 61}}) {
        SCOPED_TRACE(std::string(row.action) + " at " + std::to_string(row.t));
        EXPECT_EQ(shown(renderer, row.action, row.t), row.red);
    }
    // Actions without loaded frames are left out; the description keeps them, for its own timing.
    for (const auto& [name, frames] : renderer.action_frames) {
        EXPECT_NE(name, "gone");
    }
    EXPECT_EQ(shown(renderer, "gone", 0.0), 21); // first loaded action
}

TEST(SequenceFrameRenderer, EntriesNamingOnePictureShareItsPixelsAndStage)
{
    TempDir dir;
    save_frame(dir, "src/a.png", 10);
    save_frame(dir, "src/b.png", 20);
    std::string entries;
    for (int index = 0; index < 200; ++index) {
        entries +=
            std::string(index ? ", " : "") + (index % 100 == 99 ? R"({"file": "b.png"})" : R"({"file": "a.png"})");
    }
    dir.write("src/animation.json", R"({"actions": {"rest": [)" + entries + R"(], "wave": [{"file": "a.png"}]}})");
    SequenceFrameRenderer renderer(40, dir.child("src"), dir.str());
    ASSERT_EQ(renderer.action_frames.size(), 2U);
    const auto& rest = renderer.action_frames[0].second;
    ASSERT_EQ(rest.size(), 200U);
    std::set<const std::uint8_t*> pixels;
    for (const Image& frame : rest) {
        pixels.insert(frame.data());
    }
    pixels.insert(renderer.action_frames[1].second[0].data());
    EXPECT_EQ(pixels.size(), 2U) << "one decoded copy per picture";
    EXPECT_TRUE(renderer.render("rest", 0.0).image.is_same(renderer.render("wave", 0.0).image));
    EXPECT_EQ(shown(renderer, "rest", 0.0), 10);
}

TEST(SequenceFrameRenderer, DescriptionsOfTheWrongShapeFailConstruction)
{
    for (const char* json : {"{\"actions\": [1, 2]}",
             "{\"actions\": {\"wave\": {\"file\": \"a.png\"}}}",
             "{\"actions\": {\"wave\": [\"a.png\"]}}",
             "{\"actions\": {\"wave\": [{\"file\": 3}]}}",
             "{\"actions\": {\"wave\": [{\"file\": \"a.png\", \"duration\": \"0.1\"}]}}",
             "[]",
             "{\"actions\": "}) {
        SCOPED_TRACE(json);
        TempDir dir;
        save_frame(dir, "src/a.png", 5);
        save_frame(dir, "src/wave_1.png", 6);
        dir.write("src/animation.json", json);
        EXPECT_THROW(SequenceFrameRenderer(40, dir.child("src"), dir.str()), std::runtime_error);
    }
}

TEST(SequenceFrameRenderer, DefaultFolderAvailabilityAndMissingFrames)
{
    TempDir program;
    EXPECT_FALSE(SequenceFrameRenderer::available(std::nullopt, program.str()));
    program.mkdir("assets/source_optimized"); // exists but holds no PNG: assets/source is used
    save_frame(program, "assets/source/look_1.png", 7);
    EXPECT_EQ(SequenceFrameRenderer::resolve_folder(std::nullopt, program.str()), program.path() / "assets/source");
    EXPECT_TRUE(SequenceFrameRenderer::available("", program.str()));
    save_frame(program, "assets/source_optimized/look_1.png", 8);
    SequenceFrameRenderer renderer(40, std::nullopt, program.str());
    EXPECT_EQ(shown(renderer, "look", 0.0), 8);

    // PNG files are there, but none is a frame: construction fails naming the folder.
    TempDir empty;
    save_frame(empty, "src/idle.png", 1);
    EXPECT_TRUE(SequenceFrameRenderer::available(empty.child("src"), empty.str()));
    try {
        (void)SequenceFrameRenderer(40, empty.child("src"), empty.str());
        ADD_FAILURE() << "built without frames";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "未找到可用的角色素材：" + empty.child("src"));
    }
}

// A damaged frame is left out with one console line (even when several entries name it) and the rest loads; when
// nothing is left the folder counts as holding no frames.
TEST(SequenceFrameRenderer, BrokenFramesAreSkipped)
{
    TempDir dir;
    save_frame(dir, "src/wave_1.png", 21);
    dir.write("src/wave_2.png", "not a picture");
    save_frame(dir, "src/wave_3.png", 23);
    const auto truncated = dir.path() / "src/wave_3.png";
    std::filesystem::copy_file(truncated, dir.path() / "src/look_1.png");
    std::filesystem::resize_file(dir.path() / "src/look_1.png", std::filesystem::file_size(truncated) - 12);
    ::testing::internal::CaptureStdout();
    SequenceFrameRenderer by_name(40, dir.child("src"), dir.str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "[启动信息] 跳过损坏的帧图片（其余照常加载）：cannot decode PNG image '" + dir.child("src/look_1.png")
            + "': file ends too early\n[启动信息] 跳过损坏的帧图片（其余照常加载）：cannot decode PNG image '"
            + dir.child("src/wave_2.png") + "': not a PNG file\n");
    ASSERT_EQ(by_name.action_frames.size(), 1U);
    EXPECT_EQ(by_name._get_frames("wave").size(), 2U);
    EXPECT_EQ(shown(by_name, "wave", 0.2), 23);

    dir.write("src/animation.json",
        R"({"actions": {"wave": [{"file": "wave_2.png"}, {"file": "wave_1.png"}, {"file": "wave_2.png"}]}})");
    ::testing::internal::CaptureStdout();
    SequenceFrameRenderer described(40, dir.child("src"), dir.str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(described._get_frames("wave").size(), 1U);

    TempDir nothing;
    nothing.write("src/look_1.png", "not a picture");
    ::testing::internal::CaptureStdout();
    try {
        (void)SequenceFrameRenderer(40, nothing.child("src"), nothing.str());
        ADD_FAILURE() << "built without frames";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "未找到可用的角色素材：" + nothing.child("src"));
    }
    ::testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace velquin::render
