// Per-frame image work: the fallback window's fringe clean-up and colour key on a 180 x 180 frame (budget well
// under 0.1 ms each), the masked cross-fades alone at the stage sizes of figure heights 160 and 320, and
// loading-time scaling of a 600 px picture to the default figure height.

#include "render/image_prep.hpp"
#include "render/image_transition.hpp"
#include "render/resample.hpp"

#include <algorithm>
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
    // The generator state must not be zero, because the shifts and xors below would then yield
    // zero for every pixel. The small seeds used here keep it nonzero and give each picture its
    // own noise.
    std::uint32_t state = 2463534242U + static_cast<std::uint32_t>(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // One xorshift step per pixel, drawn whether or not the pixel ends up visible. The
            // sequence depends only on the seed, so each run measures the same picture.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Distances are scaled so that d is 1 on the outline of an ellipse. On a 180 x 180
            // frame its half-axes are 72 and 81 pixels, so x = 162 on the middle row gives d = 1.
            const double dx = (x - width / 2.0) / (width * 0.4);
            const double dy = (y - height / 2.0) / (height * 0.45);
            const double d = std::sqrt(dx * dx + dy * dy);
            Rgba p{static_cast<std::uint8_t>(state & 0xff),
                static_cast<std::uint8_t>((state >> 8) & 0xff),
                static_cast<std::uint8_t>((state >> 16) & 0xff),
                0};
            // Alpha is 255 inside, falls in a straight line between d = 0.95 and 1.05 (d = 1 gives
            // 127), and stays 0 beyond. Fully transparent pixels keep their random colours.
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
    // Built before the loop, so drawing the frame is not part of the measured time.
    const Image frame = stage_frame(180, 180, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_remove_dark_alpha_fringe(frame));
    }
}
BENCHMARK(BM_RemoveDarkAlphaFringe_Changed)->Unit(benchmark::kMicrosecond);

void BM_RemoveDarkAlphaFringe_Unchanged(benchmark::State& state)
{
    // The frame has already been through the clean-up once, so the timed pass works on the
    // function's own output instead of a raw rim.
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
        // 120 is the width that keeps the picture's proportions at height 160: 450 * 160 / 600.
        benchmark::DoNotOptimize(resize(picture, 120, 160, ResampleFilter::bicubic));
    }
}
BENCHMARK(BM_ResizeBicubic_600To160)->Unit(benchmark::kMicrosecond);

void BM_MaskedBlendTransition_180(benchmark::State& state)
{
    // Equal sizes give both frames the same alpha, and the different seeds change the colours
    // across the whole picture. The character frames further down differ only in small areas.
    const Image previous = stage_frame(180, 180, 4);
    const Image next = stage_frame(180, 180, 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_blend_transition_images(previous, next, 0.4, true));
    }
}
BENCHMARK(BM_MaskedBlendTransition_180)->Unit(benchmark::kMicrosecond);

// A drawn character on its stage: shaded body with a soft anti-aliased rim, two eyes (open or shut) and an arm
// whose angle changes between poses; the colours vary smoothly, as painted artwork does.
Image character_frame(int width, int height, bool eyes_open, double arm_angle)
{
    Image image(width, height);
    const double cx = width / 2.0;
    const double cy = height * 0.55;
    const double rx = width * 0.36;
    const double ry = height * 0.42;
    // The arm is a small ellipse whose centre moves around a point near the body's right edge. On
    // a 120 x 200 stage, angle 0.3 puts it at about (113, 117).
    const double arm_x = cx + rx * 0.9 + std::cos(arm_angle) * width * 0.12;
    const double arm_y = cy + std::sin(arm_angle) * height * 0.12;
    const double eye_y = cy - ry * 0.45;
    // The seed is fixed and the state advances once per pixel, so two frames of equal size carry
    // identical grain. They then differ only where the eyes or the arm do; a seed per frame would
    // make almost every pixel differ.
    std::uint32_t state = 88172645U;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double body = std::hypot((x - cx) / rx, (y - cy) / ry);
            const double arm = std::hypot((x - arm_x) / (width * 0.07), (y - arm_y) / (height * 0.05));
            // The smaller distance wins, which joins body and arm into one silhouette with a
            // single soft rim.
            const double d = std::min(body, arm);
            const int grain = static_cast<int>(state % 5) - 2;
            // The grain runs from -2 to 2. With the shading, red stays within 149 to 212, green
            // within 129 to 172 and blue within 148 to 152, so the casts to a byte cannot wrap.
            Rgba p{static_cast<std::uint8_t>(210 - y * 60 / height + grain),
                static_cast<std::uint8_t>(170 - x * 40 / width + grain),
                static_cast<std::uint8_t>(150 + grain),
                0};
            if (d < 0.96) {
                p.a = 255;
            } else if (d < 1.04) {
                p.a = static_cast<std::uint8_t>(255 * (1.04 - d) / 0.08);
            }
            // Eyes are painted after the body and replace its pixel outright, with a hard edge. At
            // 120 x 200 they sit near x = 45 and x = 75, with a half-height of 8 pixels when open
            // and 1.2 when shut.
            for (const double ex : {cx - rx * 0.35, cx + rx * 0.35}) {
                const double eye =
                    std::hypot((x - ex) / (width * 0.05), (y - eye_y) / (height * (eyes_open ? 0.04 : 0.006)));
                if (eye < 1.0) {
                    p = {40, 30, 35, 255};
                }
            }
            image.set_pixel(x, y, p);
        }
    }
    return image;
}

// The two masked cross-fades of a frame, on the default character's stage sizes at figure heights 160 and 320
// (120 x 200 and 224 x 400): a blink (only the eyes change) and a pose transition (eyes and an arm move).
Image stage_of(int figure_height, bool eyes_open, double arm_angle)
{
    // Heights up to 160 share the small stage and anything above takes the large one, so an extra
    // benchmark argument such as 240 would measure the same stage as 320.
    return figure_height <= 160 ? character_frame(120, 200, eyes_open, arm_angle)
                                : character_frame(224, 400, eyes_open, arm_angle);
}

void BM_BlinkCrossFade(benchmark::State& state)
{
    // Both frames use the same arm angle, so the arm cancels out of the comparison.
    const Image open = stage_of(static_cast<int>(state.range(0)), true, 0.3);
    const Image shut = stage_of(static_cast<int>(state.range(0)), false, 0.3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_blend_transition_images(open, shut, 0.4, true));
    }
}
BENCHMARK(BM_BlinkCrossFade)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

void BM_PoseCrossFade(benchmark::State& state)
{
    // On the small stage the arm moves from about (104, 132) to (112, 101), so the changed area
    // includes both its old and new place as well as the eyes.
    const Image rest = stage_of(static_cast<int>(state.range(0)), true, 1.2);
    const Image look = stage_of(static_cast<int>(state.range(0)), false, -0.4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(_blend_transition_images(rest, look, 0.6, true));
    }
}
BENCHMARK(BM_PoseCrossFade)->Arg(160)->Arg(320)->Unit(benchmark::kMicrosecond);

void BM_MeshWarp_160(benchmark::State& state)
{
    const Image picture = stage_frame(120, 160, 6);
    // The warp takes premultiplied pixels. This conversion is done once outside the loop, while
    // the conversion back is inside it and counts towards the figure.
    const Image premultiplied = premultiply(picture);
    std::vector<MeshCell> cells;
    for (int j = 0; j < 12; ++j) {
        for (int i = 0; i < 6; ++i) {
            // Each cell's end is computed with the same formula as its neighbour's start, so the
            // 72 source boxes tile the picture without gaps even where the division rounds: the
            // rows begin at 0, 13, 26, 40.
            const int x0 = 120 * i / 6;
            const int x1 = 120 * (i + 1) / 6;
            const int y0 = 160 * j / 12;
            const int y1 = 160 * (j + 1) / 12;
            // A row moves sideways as a whole by at most 0.4 pixels, and the shift differs from
            // row to row, so neighbouring rows do not line up exactly. Row 3, for example, moves
            // by 0.4 * sin(1.5), about 0.399.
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
