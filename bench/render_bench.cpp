// Per-frame cost of the reference pose renderer on the built-in character: a still pose (the cached stage
// canvas), an animated sequence, a blink cross-fade and a pose switch, at figure heights 160 and 320. Also the
// one-time loading of the whole pack. Run from the build folder (the pack lies in ./tavi).

#include "render/pet_renderer.hpp"
#include "render/tavi_renderer.hpp"
#include "render/transitions.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

namespace
{

using namespace velquin::render;

std::string program_folder()
{
    const char* dir = std::getenv("VELQUIN_BUILD_DIR");
    return dir ? dir : std::filesystem::current_path().string();
}

TaviReferenceRenderer& renderer_of(int height)
{
    static std::unique_ptr<TaviReferenceRenderer> small;
    static std::unique_ptr<TaviReferenceRenderer> large;
    auto& slot = height <= 160 ? small : large;
    if (!slot) {
        slot = std::make_unique<TaviReferenceRenderer>(height, std::nullopt, program_folder());
    }
    return *slot;
}

void BM_RenderAction(benchmark::State& state, const char* action)
{
    auto& renderer = renderer_of(static_cast<int>(state.range(0)));
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.render(action, t, 1.0 / 60));
        t += 1.0 / 60;
    }
}
BENCHMARK_CAPTURE(BM_RenderAction, rest_still, "rest")->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderAction, walk_frames, "walk")->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderAction, blink_crossfade, "blink")->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

/// One frame in the middle of a transition from `rest` to `next` (a pose switch for `wave`, a masked cross-fade
/// for `look`).
void BM_TransitionFrame(benchmark::State& state, const char* next)
{
    auto& renderer = renderer_of(static_cast<int>(state.range(0)));
    const RenderCall call = [&](const std::string& a, double t, double d) { return renderer.render(a, t, d); };
    double now = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        VisualTransitionState transition("rest", now);
        transition._last_render_frame = renderer.render("rest", 0.0);
        _render_with_transition(transition, call, next, 0.0, std::nullopt, 0.0, now);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            _render_with_transition(transition, call, next, 1.0 / 60, std::nullopt, 0.07, now + 0.07));
        now += 1.0;
    }
}
BENCHMARK_CAPTURE(BM_TransitionFrame, pose_switch, "wave")->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TransitionFrame, masked_crossfade, "look")->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

void BM_LoadDefaultCharacter(benchmark::State& state)
{
    for (auto _ : state) {
        TaviReferenceRenderer renderer(static_cast<int>(state.range(0)), std::nullopt, program_folder());
        benchmark::DoNotOptimize(renderer.stage_w);
    }
}
BENCHMARK(BM_LoadDefaultCharacter)->Arg(160)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
