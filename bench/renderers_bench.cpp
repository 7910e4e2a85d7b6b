// Per-frame cost of the layered model, sequence frame and puppet mesh renderers on the packs the build draws, at
// figure heights 160 and 320. Run from the build folder (the packs lie in ./assets and ./tavi).

#include "render/model_gf_renderer.hpp"
#include "render/puppet_renderer.hpp"
#include "render/sequence_renderer.hpp"
#include "render/tavi_renderer.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace
{

using namespace velquin::render;

std::string program_folder()
{
    const char* dir = std::getenv("VELQUIN_BUILD_DIR");
    return dir ? dir : std::filesystem::current_path().string();
}

template <typename R> R& renderer_of(int height)
{
    static std::map<int, std::unique_ptr<R>> renderers;
    auto& slot = renderers[height];
    if (!slot) {
        slot = std::make_unique<R>(height, std::nullopt, program_folder());
    }
    return *slot;
}

template <typename R> void BM_Render(benchmark::State& state, const char* action)
{
    auto& renderer = renderer_of<R>(static_cast<int>(state.range(0)));
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.render(action, t, 1.0 / 60));
        t += 1.0 / 60;
    }
}

void BM_ModelGF(benchmark::State& state, const char* action)
{
    BM_Render<ModelGFRenderer>(state, action);
}
void BM_Source(benchmark::State& state, const char* action)
{
    BM_Render<SequenceFrameRenderer>(state, action);
}
void BM_Puppet(benchmark::State& state, const char* action)
{
    BM_Render<PuppetMeshRenderer>(state, action);
}

#define RENDER_BENCH(function, name, action)                                                                           \
    BENCHMARK_CAPTURE(function, name, action)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond)

// Layered: the idle pose blends legs and arms every frame; wave blends three arm drawings.
RENDER_BENCH(BM_ModelGF, rest, "rest");
RENDER_BENCH(BM_ModelGF, wave, "wave");
RENDER_BENCH(BM_ModelGF, blink, "blink");
// Sequence: a prepared stage per frame.
RENDER_BENCH(BM_Source, walk, "walk");
RENDER_BENCH(BM_Source, wave, "wave");
// Puppet: a mesh warp every frame, plus an overlay for blink and talk.
RENDER_BENCH(BM_Puppet, look, "look");
RENDER_BENCH(BM_Puppet, blink, "blink");
RENDER_BENCH(BM_Puppet, talk, "talk");

// A second start of the pose renderer: every source file is read and hashed for the key, then the prepared frames
// come from the frame cache (filled by the first iteration's warm-up).
void BM_TaviFromCache(benchmark::State& state)
{
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / "velquin-bench-frame-cache";
    const int height = static_cast<int>(state.range(0));
    {
        TaviReferenceRenderer warm_up(height, std::nullopt, program_folder(), cache.string());
    }
    for (auto _ : state) {
        TaviReferenceRenderer renderer(height, std::nullopt, program_folder(), cache.string());
        if (!renderer.from_cache) {
            state.SkipWithError("the frames did not come from the cache");
            break;
        }
        benchmark::DoNotOptimize(renderer.stage_w);
    }
    std::filesystem::remove_all(cache);
}
BENCHMARK(BM_TaviFromCache)->Arg(160)->Unit(benchmark::kMillisecond);

} // namespace
