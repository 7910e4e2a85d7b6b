// The prepared-frame cache behind the pose renderer: a second start reads the very frames a preparation makes, and
// an entry that no longer matches its sources, or whose bytes are damaged, is never used but made again.

#include "figure_fixture.hpp"
#include "render/frame_cache.hpp"
#include "render/tavi_renderer.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace velquin::render
{
namespace
{

namespace fs = std::filesystem;
using velquin::testing::Figure;
using velquin::testing::save_figure;

// Each test gets its own temporary folder of pictures and its own cache, so pictures changed or
// entries damaged by one test do not reach the next.
class FrameCacheTest : public ::testing::Test
{
protected:
    FrameCacheTest()
    {
        save_figure(tavi() / "optimized_detail_clean_same_size.png", Figure{});
        save_figure(tavi() / "poses" / "idle.png", Figure{});
        // The drifted figure is as tall as the default one, 80 rows, but stands 8 pixels further
        // right and 6 higher in another colour. The second frames of wave and blink therefore
        // differ from the first in place as well as in colour, and a lost anchor or a swapped
        // frame shows.
        Figure drifted;
        drifted.centre_x = 38;
        drifted.top = 4;
        drifted.bottom = 84;
        drifted.colour = {20, 90, 200, 255};
        save_figure(tavi() / "poses" / "wave_1.png", Figure{});
        save_figure(tavi() / "poses" / "wave_2.png", drifted);
        save_figure(tavi() / "poses" / "blink_seq_1.png", Figure{});
        save_figure(tavi() / "poses" / "blink_seq_2.png", drifted);
    }
    fs::path tavi() const { return dir.path() / "tavi"; }
    std::string cache() const { return dir.child("cache"); }
    // The character comes from the fixture's own folder, and the build directory is a path that is
    // not meant to exist. Renderers made with cached = false serve as the yardstick for those that
    // read the cache.
    TaviReferenceRenderer make(int height = 90, bool cached = true)
    {
        return TaviReferenceRenderer(height, tavi().string(), "/nowhere", cached ? cache() : std::string());
    }
    std::string entry_path() const
    {
        // Returns the first entry found, in no fixed order, so it is meaningful only while a
        // single size has been cached. The iterator throws if the cache folder does not exist yet.
        for (const auto& entry : fs::directory_iterator(cache())) {
            if (entry.path().extension() == ".frames") {
                return entry.path().string();
            }
        }
        return {};
    }

    // As a member it is built before the constructor body runs, which already writes pictures into
    // it.
    velquin::testing::TempDir dir;
};

/// Everything the renderer keeps from loading, compared by pixels and anchors.
void expect_same_character(TaviReferenceRenderer& got, TaviReferenceRenderer& want)
{
    // A fatal assertion leaves just this function, and the calling test goes on with its next
    // statement.
    ASSERT_TRUE(got.default_image.same_pixels(want.default_image));
    // Anchors are compared separately because equal pixels do not prove them: an entry could
    // restore the picture and lose the position it is aligned by.
    EXPECT_EQ(got._image_anchor_x(got.default_image), want._image_anchor_x(want.default_image));
    // Equal counts, together with finding each wanted action below, mean that neither side has an
    // extra pose.
    ASSERT_EQ(got.pose_images.size(), want.pose_images.size());
    for (const auto& [action, image] : want.pose_images) {
        ASSERT_TRUE(got.pose_images.count(action)) << action;
        EXPECT_TRUE(got.pose_images.at(action).same_pixels(image)) << action;
        EXPECT_EQ(got._image_anchor_x(got.pose_images.at(action)), want._image_anchor_x(image)) << action;
    }
    ASSERT_EQ(got.pose_sequences.size(), want.pose_sequences.size());
    for (const auto& [action, frames] : want.pose_sequences) {
        ASSERT_EQ(got.pose_sequences.at(action).size(), frames.size()) << action;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(got.pose_sequences.at(action)[i].same_pixels(frames[i])) << action << " " << i;
            EXPECT_EQ(got._image_anchor_x(got.pose_sequences.at(action)[i]), want._image_anchor_x(frames[i]))
                << action << " " << i;
        }
    }
    EXPECT_EQ(got.stage_w, want.stage_w);
    EXPECT_EQ(got.stage_h, want.stage_h);
    EXPECT_EQ(got._stage_anchor_x, want._stage_anchor_x);
    // Rendering checks the loaded parts working together, including stretch, for which the fixture
    // draws no picture.
    for (const char* action : {"rest", "wave", "blink", "stretch"}) {
        for (const double t : {0.0, 0.13, 0.41}) {
            EXPECT_TRUE(got.render(action, t).image.same_pixels(want.render(action, t).image)) << action << " " << t;
        }
    }
}

TEST_F(FrameCacheTest, SecondStartReadsTheFramesAPreparationMakes)
{
    // The uncached renderer gives the expected frames without touching the cache, so first still
    // meets an empty one.
    auto fresh = make(90, false);
    auto first = make();
    EXPECT_FALSE(first.from_cache);
    ASSERT_FALSE(entry_path().empty());
    auto second = make();
    EXPECT_TRUE(second.from_cache);
    expect_same_character(second, fresh);
    // Another size is another entry: both stay usable side by side.
    EXPECT_FALSE(make(120).from_cache);
    EXPECT_TRUE(make(120).from_cache);
    EXPECT_TRUE(make(90).from_cache);
}

TEST_F(FrameCacheTest, ChangedSourcesAreNeverServedFromTheCache)
{
    const fs::path wave2 = tavi() / "poses" / "wave_2.png";
    // The changes pile up, since the pictures are not restored between cases. Each round therefore
    // first caches the current state and makes sure it is served, so that a miss afterwards can
    // come only from that round's change.
    const struct {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        {"a picture redrawn, same size and time",
            [&] {
                // Another colour whose file happens to come out just as long: only the content hash tells.
                const auto when = fs::last_write_time(wave2);
                // Size and time have to be read before the file is overwritten.
                const auto size = fs::file_size(wave2);
                Figure other;
                // Blue is 201 where the original had 200, so no green value can reproduce the old
                // colour. The loop tries greens until the file comes out at the old length, and
                // the assertion after it fails if none does.
                for (int g = 0; g < 256; ++g) {
                    other.colour = {20, static_cast<std::uint8_t>(g), 201, 255};
                    save_figure(wave2, other);
                    if (fs::file_size(wave2) == size) {
                        break;
                    }
                }
                ASSERT_EQ(fs::file_size(wave2), size);
                // Put back last, because saving the picture sets a new time.
                fs::last_write_time(wave2, when);
            }},
        {"a picture touched",
            [&] { fs::last_write_time(wave2, fs::last_write_time(wave2) + std::chrono::seconds(5)); }},
        {"a frame added", [&] { save_figure(tavi() / "poses" / "wave_3.png", Figure{}); }},
        {"a pose added", [&] { save_figure(tavi() / "poses" / "stretch.png", Figure{}); }},
        {"a frame removed", [&] { fs::remove(tavi() / "poses" / "blink_seq_2.png"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        make();
        ASSERT_TRUE(make().from_cache);
        c.apply();
        auto after = make();
        EXPECT_FALSE(after.from_cache);
        // Made anew in each round, as the expected character changes with the sources.
        auto fresh = make(90, false);
        expect_same_character(after, fresh);
        auto again = make(); // the entry was made again from the changed sources
        EXPECT_TRUE(again.from_cache);
        expect_same_character(again, fresh);
    }
}

TEST_F(FrameCacheTest, DamagedEntriesAreRebuilt)
{
    const struct {
        const char* damage;
        std::function<void(std::string&)> apply;
    } cases[] = {
        {"cut short", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"a pixel byte flipped", [](std::string& bytes) { bytes[bytes.size() * 3 / 4] ^= 0x10; }},
        {"the check sum flipped", [](std::string& bytes) { bytes.back() ^= 0x01; }},
        {"empty", [](std::string& bytes) { bytes.clear(); }},
        {"not an entry", [](std::string& bytes) { bytes.assign(bytes.size(), 'x'); }},
        {"an extra byte", [](std::string& bytes) { bytes.push_back('\0'); }},
    };
    // The pictures stay the same throughout, so one uncached renderer serves all the cases.
    auto fresh = make(90, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        // Makes sure a valid entry is there to damage; in the first round this is what creates it.
        make();
        const std::string path = entry_path();
        std::string bytes = velquin::testing::TempDir::read_path(path);
        c.apply(bytes);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        auto after = make();
        EXPECT_FALSE(after.from_cache);
        expect_same_character(after, fresh);
        // A hit here shows that the damaged entry was replaced on disk and not merely passed over.
        auto again = make();
        EXPECT_TRUE(again.from_cache);
        expect_same_character(again, fresh);
    }
}

TEST(FrameCacheEntries, KeyMustMatchExactlyAndAnUnwritableFolderIsNoError)
{
    velquin::testing::TempDir dir;
    const FrameCache cache(dir.child("cache"));
    // Two sets, the second empty, and a frame without an anchor: an empty set and a missing anchor
    // have to come back as they were, not be dropped or turned into a number.
    CachedFrameSets sets{{{Image(3, 2, {1, 2, 3, 4}), 1.5}, {Image(1, 1), std::nullopt}}, {}};
    cache.store("entry", "key", sets);
    const auto loaded = cache.load("entry", "key");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    ASSERT_EQ((*loaded)[0].size(), 2u);
    EXPECT_TRUE((*loaded)[0][0].image.same_pixels(sets[0][0].image));
    EXPECT_EQ((*loaded)[0][0].anchor, 1.5);
    EXPECT_FALSE((*loaded)[0][1].anchor);
    EXPECT_TRUE((*loaded)[1].empty());
    // A shortened key and one with a trailing space must both miss, which rules out comparing just
    // a prefix or a trimmed key.
    EXPECT_FALSE(cache.load("entry", "ke"));
    EXPECT_FALSE(cache.load("entry", "key "));
    EXPECT_FALSE(cache.load("other", "key"));
    EXPECT_FALSE(FrameCache("").load("entry", "key"));

    // A file where the folder should be: nothing is written and nothing throws.
    const FrameCache blocked(dir.write("blocked", "x") + "/cache");
    blocked.store("entry", "key", sets);
    EXPECT_FALSE(blocked.load("entry", "key"));
}

TEST(FrameCacheEntries, LoadedFramesAreAlignedAndOutliveTheirEntry)
{
    velquin::testing::TempDir dir;
    const FrameCache cache(dir.child("cache"));
    // Odd sizes everywhere, so nothing lines up by chance.
    const CachedFrameSets sets{{{Image(3, 1, {1, 2, 3, 4}), 0.5}, {Image(5, 3, {7, 7, 7, 7}), std::nullopt}},
        {{Image(1, 1, {9, 8, 7, 6}), 2.0}}};
    cache.store("entry", "odd key", sets);
    auto loaded = cache.load("entry", "odd key");
    ASSERT_TRUE(loaded);

    // The entry is replaced and then removed while its frames are in use.
    cache.store("entry", "odd key", {{{Image(3, 1, {0, 0, 0, 0}), 0.5}}});
    fs::remove_all(dir.child("cache"));
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (std::size_t f = 0; f < sets[s].size(); ++f) {
            const Image& image = (*loaded)[s][f].image;
            // Pixel data has to start on a 16-byte boundary, whatever the sizes of the frames
            // stored before it.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.data()) % 16, 0u) << s << " " << f;
            EXPECT_TRUE(image.same_pixels(sets[s][f].image)) << s << " " << f;
        }
    }
}

} // namespace
} // namespace velquin::render
