// Per-frame image work: the fallback window's fringe clean-up and colour key on a 180 x 180 frame (budget well
// under 0.1 ms each), and loading-time scaling of a 600 px picture to the default figure height.

#include "render/image_prep.hpp"
#include "render/image_transition.hpp"
#include "render/resample.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>

namespace
{

using namespace velquin::render;

// A figure on a transparent stage: opaque body, a soft anti-aliased rim with dark and light fringe pixels.
Image stage_frame(int width, int height, int seed)
{
    Image image(width, height);
    std::uint32_t state = 2463534242U + static_cast<std::uint32_t>(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double dx = (x - width / 2.0) / (width * 0.4);
            const double dy = (y - height / 2.0) / (height * 0.45);
            const double d = std::sqrt(dx * dx + dy * dy);
            Rgba p{static_cast<std::uint8_t>(state & 0xff),
                static_cast<std::uint8_t>((state >> 8) & 0xff),
                static_cast<std::uint8_t>((state >> 16) & 0xff),
                0};
            if (d < 0.95) {
                p.a = 255;
            } else if (d < 1.05) {
                p.a = static_cast<std::uint8_t>(255 * (1.05 - d) / 0.1);
            }
            image.set_pixel(x, y, p);
        }
    }
    return image;
}

void BM_RemoveDarkAlphaFringe_Changed(benchmark::State& state)
{
    const Image frame = stage_frame(180, 180, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_remove_dark_alpha_fringe(frame));
    }
}
BENCHMARK(BM_RemoveDarkAlphaFringe_Changed)->Unit(benchmark::kMicrosecond);

void BM_RemoveDarkAlphaFringe_Unchanged(benchmark::State& state)
{
    const Image frame = _remove_dark_alpha_fringe(stage_frame(180, 180, 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(_remove_dark_alpha_fringe(frame));
    }
}
BENCHMARK(BM_RemoveDarkAlphaFringe_Unchanged)->Unit(benchmark::kMicrosecond);

void BM_ChromaKeyImage(benchmark::State& state)
{
    const Image frame = stage_frame(180, 180, 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_chroma_key_image(frame));
    }
}
BENCHMARK(BM_ChromaKeyImage)->Unit(benchmark::kMicrosecond);

void BM_ResizeHeight_600To160(benchmark::State& state)
{
    const Image picture = stage_frame(450, 600, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_resize_height(picture, 160));
    }
}
BENCHMARK(BM_ResizeHeight_600To160)->Unit(benchmark::kMicrosecond);

void BM_ResizeBicubic_600To160(benchmark::State& state)
{
    const Image picture = stage_frame(450, 600, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(resize(picture, 120, 160, ResampleFilter::bicubic));
    }
}
BENCHMARK(BM_ResizeBicubic_600To160)->Unit(benchmark::kMicrosecond);

void BM_MaskedBlendTransition_180(benchmark::State& state)
{
    const Image previous = stage_frame(180, 180, 4);
    const Image next = stage_frame(180, 180, 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_blend_transition_images(previous, next, 0.4, true));
    }
}
BENCHMARK(BM_MaskedBlendTransition_180)->Unit(benchmark::kMicrosecond);

void BM_MeshWarp_160(benchmark::State& state)
{
    const Image picture = stage_frame(120, 160, 6);
    const Image premultiplied = premultiply(picture);
    std::vector<MeshCell> cells;
    for (int j = 0; j < 12; ++j) {
        for (int i = 0; i < 6; ++i) {
            const int x0 = 120 * i / 6;
            const int x1 = 120 * (i + 1) / 6;
            const int y0 = 160 * j / 12;
            const int y1 = 160 * (j + 1) / 12;
            const double s = 0.4 * std::sin(j * 0.5);
            cells.push_back(
                {{x0, y0, x1, y1}, {x0 + s, y0 + 0.0, x0 + s, y1 + 0.0, x1 + s, y1 + 0.0, x1 + s, y0 + 0.0}});
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(unpremultiply(mesh_warp_premultiplied(premultiplied, 120, 160, cells)));
    }
}
BENCHMARK(BM_MeshWarp_160)->Unit(benchmark::kMicrosecond);

} // namespace
