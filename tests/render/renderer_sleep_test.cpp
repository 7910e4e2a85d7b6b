// A frame loop that sleeps until a renderer's `next_change` must show the very picture of a loop that draws every
// frame, at every frame moment, for every action; and it must actually sleep where the picture holds.

#include "render/model_gf_renderer.hpp"
#include "render/sequence_renderer.hpp"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace velquin::render
{
namespace
{

std::string build_dir()
{
    const char* build = std::getenv("VELQUIN_BUILD_DIR");
    return build ? build : "";
}

struct SleepCase {
    const char* name;
    std::function<std::unique_ptr<Renderer>()> make;
};

class RendererSleep : public ::testing::TestWithParam<SleepCase>
{
};

TEST_P(RendererSleep, EveryFrameMomentShowsThePictureOfALoopThatDrawsEveryFrame)
{
    ASSERT_FALSE(build_dir().empty());
    // Two instances, so that a renderer's own memory of the last picture cannot hide a difference.
    const std::unique_ptr<Renderer> every = GetParam().make();
    const std::unique_ptr<Renderer> sleeping = GetParam().make();
    constexpr double kFrame = 1.0 / 60.0;
    constexpr int kFrames = 60 * 12;
    long long calm_draws = 0;
    for (const char* action : {"rest",
             "idle",
             "look",
             "glance",
             "breathe",
             "blink",
             "wave",
             "walk",
             "typing",
             "sleep",
             "stretch",
             "happy",
             "talk",
             "mouse_watch",
             "unknown_action"}) {
        SCOPED_TRACE(action);
        Image held;
        double due = 0.0;
        bool started = false;
        long long draws = 0;
        int mismatches = 0;
        for (int frame = 0; frame <= kFrames; ++frame) {
            const double t = frame * kFrame;
            const Image shown = every->render(action, t).image;
            // The loop wakes at the first frame moment at or (by rounding) just before the announced change.
            if (!started || t >= due - 1e-3 * kFrame) {
                held = sleeping->render(action, t).image;
                ++draws;
                started = true;
                const std::optional<double> next = sleeping->next_change(action, t);
                ASSERT_TRUE(!next || *next >= t) << "a change announced in the past at " << t;
                due = next ? *next : 1e18;
            }
            if (!shown.same_pixels(held)) {
                ADD_FAILURE() << "different pictures at frame " << frame;
                if (++mismatches >= 3) {
                    break;
                }
            }
        }
        if (std::string(action) == "rest" || std::string(action) == "sleep") {
            calm_draws += draws;
        }
    }
    // The calm poses hold their pictures for many frames at a time.
    EXPECT_LT(calm_draws * 3, 2LL * (kFrames + 1)) << calm_draws;
}

INSTANTIATE_TEST_SUITE_P(Renderers,
    RendererSleep,
    ::testing::Values(
        SleepCase{"layered", [] { return std::make_unique<ModelGFRenderer>(160, std::nullopt, build_dir()); }},
        SleepCase{"sequence_timed",
            [] {
                return std::make_unique<SequenceFrameRenderer>(
                    160, build_dir() + "/assets/source_optimized", build_dir());
            }},
        SleepCase{"sequence_numbered",
            [] { return std::make_unique<SequenceFrameRenderer>(160, build_dir() + "/assets/source", build_dir()); }}),
    [](const ::testing::TestParamInfo<SleepCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin::render
