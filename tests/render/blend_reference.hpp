/*
 * Works out expected pixels byte by byte with integer rounding spelled out, so that another
 * implementation can be compared with the result. masked_cross_fade drives most of it: difference
 * and grey measure the change between two pictures, value_map and gaussian_blur shape that into a
 * mask, and composite mixes the pictures through it before outlines and faint edges are settled.
 * The blur itself is layered, with gaussian_blur_buffer running box_line along rows and columns
 * using weights from box_radius and box_weights. alpha_composite stands apart from this chain and
 * clips its inputs; the steps that combine pictures index them by one picture's size, so callers
 * must pass equal dimensions.
 */
#pragma once
// The scalar image code the per-frame cross-fades were first written with, kept as the oracle that the
// vectorised versions must match bit for bit: source-over, Gaussian blur, and the masked cross-fade built from
// whole-image steps (difference, grey, point maps, blur, composites, dark-fringe clean-up).

#include "common/numbers.hpp"
#include "render/image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace velquin::testing::reference
{

using render::GrayImage;
using render::Image;

// ---- source-over ----

inline void alpha_composite(Image& destination, const Image& source, int left, int top)
{
    // A negative offset skips source pixels instead of moving the destination start: left = -3
    // reads from source column 3 into destination column 0. Pictures that do not overlap end with
    // a width or height of zero or less.
    const int src_x = left < 0 ? -left : 0;
    const int src_y = top < 0 ? -top : 0;
    const int dst_x = left < 0 ? 0 : left;
    const int dst_y = top < 0 ? 0 : top;
    const int width = std::min(source.width() - src_x, destination.width() - dst_x);
    const int height = std::min(source.height() - src_y, destination.height() - dst_y);
    if (width <= 0 || height <= 0) {
        return;
    }
    constexpr unsigned SHIFT = 7;
    std::uint8_t* base = destination.mutable_data();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = base + (static_cast<std::size_t>(dst_y + y) * destination.width() + dst_x) * 4;
        const std::uint8_t* src = source.row(src_y + y) + static_cast<std::size_t>(src_x) * 4;
        for (int x = 0; x < width; ++x, dst += 4, src += 4) {
            const unsigned sa = src[3];
            // Besides leaving the destination bytes untouched, this keeps outa255 from being 0 in
            // the division below when both pixels are transparent.
            if (sa == 0) {
                continue;
            }
            const unsigned blend_a = dst[3] * (255 - sa);
            const unsigned outa255 = sa * 255 + blend_a;
            // The source's share of the mixed colour, where 255 * 128 = 32640 is the whole. With
            // sa 128 over an opaque pixel, outa255 is 65025, coef1 is 16384 and coef2 is 16256;
            // over a transparent pixel coef1 is 32640 and the source colour stands alone. The
            // largest product, 255 * 255 * 255 * 128, still fits in 32 unsigned bits.
            const unsigned coef1 = sa * 255 * 255 * (1U << SHIFT) / outa255;
            const unsigned coef2 = 255 * (1U << SHIFT) - coef1;
            for (int c = 0; c < 3; ++c) {
                const unsigned tmp = src[c] * coef1 + dst[c] * coef2 + (0x80U << SHIFT);
                dst[c] = static_cast<std::uint8_t>((((tmp >> 8) + tmp) >> 8) >> SHIFT);
            }
            const unsigned a = outa255 + 0x80;
            dst[3] = static_cast<std::uint8_t>(((a >> 8) + a) >> 8);
        }
    }
}

// ---- Gaussian blur ----

constexpr int PASSES = 3;

// Box radius (integer part plus fractional edge weight) whose `passes`-fold repetition has variance radius².
// Kept in float: the fractional weight decides rounding of the fixed-point box weights.
inline float box_radius(float radius, int passes)
{
    // For radius 1.1 and three passes sigma2 is about 0.403 and length about 2.417, so l is 0 and
    // the fraction a comes to about 0.338.
    const float sigma2 = radius * radius / static_cast<float>(passes);
    const float length = static_cast<float>(std::sqrt(12.0 * sigma2 + 1.0));
    const float l = static_cast<float>(std::floor((length - 1.0) / 2.0));
    float a = (2 * l + 1) * (l * (l + 1) - 3 * sigma2);
    a /= 6 * (sigma2 - (l + 1) * (l + 1));
    return l + a;
}

struct BoxWeights {
    int radius; // whole pixels on each side
    std::uint32_t ww; // weight of each whole pixel, 24-bit fraction
    std::uint32_t fw; // weight of each of the two partial edge pixels
};

// The edge weight takes whatever the whole pixels leave of 2^24, so a flat area keeps its value. A
// float radius of 0.338 gives radius 0, ww of about 0.597 and fw of about 0.202 as fractions of
// 2^24.
inline BoxWeights box_weights(float float_radius)
{
    BoxWeights b{};
    b.radius = static_cast<int>(float_radius);
    b.ww = static_cast<std::uint32_t>(static_cast<float>(1 << 24) / (float_radius * 2 + 1));
    b.fw = ((1U << 24) - static_cast<std::uint32_t>(b.radius * 2 + 1) * b.ww) / 2;
    return b;
}

// One box pass over a line of `n` pixels with C channels; edge pixels repeat outside the line.
// `in` and `out` must not overlap.
template <int C> inline void box_line(const std::uint8_t* in, std::uint8_t* out, int n, const BoxWeights& bw)
{
    // The line needs at least one pixel, because in[lastx] is read even for the shortest one;
    // gaussian_blur_buffer returns early on empty pictures.
    const int lastx = n - 1;
    const int radius = bw.radius;
    const int edge_a = radius + 1 < n ? radius + 1 : n;
    const int edge_b = n - radius - 1 > 0 ? n - radius - 1 : 0;
    std::uint32_t acc[C];
    for (int c = 0; c < C; ++c) {
        // acc starts as the window centred one pixel before the line: radius + 1 copies of the
        // first pixel, then the first radius pixels. The first step can then slide it like any
        // other.
        acc[c] = static_cast<std::uint32_t>(in[c]) * static_cast<std::uint32_t>(radius + 1);
    }
    for (int x = 0; x < edge_a - 1; ++x) {
        for (int c = 0; c < C; ++c) {
            acc[c] += in[x * C + c];
        }
    }
    for (int c = 0; c < C; ++c) {
        // Fills up the starting window with the last pixel when the line is shorter than the
        // radius; otherwise the factor is 0.
        acc[c] += static_cast<std::uint32_t>(in[lastx * C + c]) * static_cast<std::uint32_t>(radius - edge_a + 1);
    }
    auto step = [&](int x, int subtract, int add, int far_left, int far_right) {
        for (int c = 0; c < C; ++c) {
            acc[c] += static_cast<std::uint32_t>(in[add * C + c]) - static_cast<std::uint32_t>(in[subtract * C + c]);
            const std::uint32_t bulk =
                acc[c] * bw.ww + (static_cast<std::uint32_t>(in[far_left * C + c]) + in[far_right * C + c]) * bw.fw;
            out[x * C + c] = static_cast<std::uint8_t>((bulk + (1U << 23)) >> 24);
        }
    };
    // Three stretches avoid clamping indices per pixel: near the left end the leaving pixel is the
    // first one, in the middle nothing is clamped, and near the right end the entering pixel is
    // the last one.
    if (edge_a <= edge_b) {
        for (int x = 0; x < edge_a; ++x) {
            step(x, 0, x + radius, 0, x + radius + 1);
        }
        for (int x = edge_a; x < edge_b; ++x) {
            step(x, x - radius - 1, x + radius, x - radius - 1, x + radius + 1);
        }
        for (int x = edge_b; x <= lastx; ++x) {
            step(x, x - radius - 1, lastx, x - radius - 1, lastx);
        }
    } else {
        for (int x = 0; x < edge_b; ++x) {
            step(x, 0, x + radius, 0, x + radius + 1);
        }
        // In a line too short for the window, these middle positions overhang both ends at once.
        for (int x = edge_b; x < edge_a; ++x) {
            step(x, 0, lastx, 0, lastx);
        }
        for (int x = edge_a; x <= lastx; ++x) {
            step(x, x - radius - 1, lastx, x - radius - 1, lastx);
        }
    }
}

// Blurs a C-channel buffer in place: all passes along rows, then all passes along columns.
template <int C> inline void gaussian_blur_buffer(std::uint8_t* pixels, int width, int height, double radius)
{
    if (width == 0 || height == 0) {
        return;
    }
    const float r = static_cast<float>(radius);
    const BoxWeights bw = box_weights(box_radius(r, PASSES));
    const bool blur = r != 0.0F;
    if (!blur) {
        return;
    }
    // One pair of buffers serves rows and columns, so it is sized for the longer side. Since b may
    // be longer than a row, just stride bytes are copied back.
    const int longest = width > height ? width : height;
    std::vector<std::uint8_t> a(static_cast<std::size_t>(longest) * C);
    std::vector<std::uint8_t> b(a.size());
    const std::size_t stride = static_cast<std::size_t>(width) * C;
    // Each pass rounds to bytes, so doing columns first or alternating the directions could change
    // the result in the last bit.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = pixels + y * stride;
        for (int pass = 0; pass < PASSES; ++pass) {
            box_line<C>(line, b.data(), width, bw);
            std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(stride), line);
        }
    }
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            for (int c = 0; c < C; ++c) {
                a[static_cast<std::size_t>(y) * C + c] = pixels[y * stride + static_cast<std::size_t>(x) * C + c];
            }
        }
        for (int pass = 0; pass < PASSES; ++pass) {
            box_line<C>(a.data(), b.data(), height, bw);
            // After the swap the newest result is in a, where the next pass reads it and the
            // write-back below expects it.
            std::swap(a, b);
        }
        for (int y = 0; y < height; ++y) {
            for (int c = 0; c < C; ++c) {
                pixels[y * stride + static_cast<std::size_t>(x) * C + c] = a[static_cast<std::size_t>(y) * C + c];
            }
        }
    }
}

inline GrayImage gaussian_blur(const GrayImage& image, double radius)
{
    GrayImage out = image;
    gaussian_blur_buffer<1>(out.data(), out.width(), out.height(), radius);
    return out;
}

inline Image gaussian_blur(const Image& image, double radius)
{
    Image out = image;
    if (image.empty() || radius == 0.0) {
        return out;
    }
    gaussian_blur_buffer<4>(out.mutable_data(), out.width(), out.height(), radius);
    return out;
}

// ---- the masked cross-fade's steps ----

inline unsigned div255(unsigned x)
{
    // Rounds x / 255 to the nearest whole number without dividing, for products of two bytes: 127
    // gives 0, 128 gives 1, and 51000 gives 200.
    const unsigned tmp = x + 128;
    return ((tmp >> 8) + tmp) >> 8;
}

inline Image difference(const Image& a, const Image& b)
{
    Image out(a.width(), a.height());
    const std::uint8_t* pa = a.data();
    const std::uint8_t* pb = b.data();
    std::uint8_t* dst = out.mutable_data();
    for (std::size_t i = 0; i < a.byte_size(); ++i) {
        // Alpha is compared too, but grey reads only the three colour bytes, so a change in alpha
        // alone does not show in the change mask.
        dst[i] = static_cast<std::uint8_t>(pa[i] > pb[i] ? pa[i] - pb[i] : pb[i] - pa[i]);
    }
    return out;
}

inline GrayImage grey(const Image& image)
{
    GrayImage out(image.width(), image.height());
    const std::uint8_t* src = image.data();
    std::uint8_t* dst = out.data();
    const std::size_t count = static_cast<std::size_t>(image.width()) * image.height();
    for (std::size_t i = 0; i < count; ++i, src += 4) {
        // The weights add up to 65536, so equal channels keep their value. A pixel of (200, 0, 0)
        // gives 60.
        dst[i] = static_cast<std::uint8_t>((src[0] * 19595U + src[1] * 38470U + src[2] * 7471U + 0x8000U) >> 16);
    }
    return out;
}

inline GrayImage value_map(const GrayImage& image, const std::function<int(int)>& f)
{
    // f runs once for each of the 256 possible values, not per pixel, so it must depend on the
    // value alone. Results outside a byte are clamped.
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::clamp(f(v), 0, 255));
    }
    GrayImage out(image.width(), image.height());
    const std::size_t count = static_cast<std::size_t>(image.width()) * image.height();
    for (std::size_t i = 0; i < count; ++i) {
        out.data()[i] = table[image.data()[i]];
    }
    return out;
}

// `a` weighted by `mask` over `b`: (a * m + b * (255 - m)) / 255 rounded, all four channels.
inline Image composite(const Image& a, const Image& b, const GrayImage& mask)
{
    // Starting from a copy of b lets a caller assign the result back over b. A mask of 255 yields
    // exactly a, and 0 leaves b as it was.
    Image out = b;
    std::uint8_t* dst = out.mutable_data();
    const std::uint8_t* src = a.data();
    const std::size_t count = static_cast<std::size_t>(a.width()) * a.height();
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned m = mask.data()[i];
        for (std::size_t c = 0; c < 4; ++c) {
            dst[i * 4 + c] = static_cast<std::uint8_t>(div255(dst[i * 4 + c] * (255 - m) + src[i * 4 + c] * m));
        }
    }
    return out;
}

inline GrayImage alpha_mask_at_least(const Image& image, int threshold)
{
    GrayImage out(image.width(), image.height());
    const std::size_t count = static_cast<std::size_t>(image.width()) * image.height();
    for (std::size_t i = 0; i < count; ++i) {
        out.data()[i] = image.data()[i * 4 + 3] >= threshold ? 255 : 0;
    }
    return out;
}

inline GrayImage subtract(const GrayImage& a, const GrayImage& b)
{
    GrayImage out(a.width(), a.height());
    const std::size_t count = static_cast<std::size_t>(a.width()) * a.height();
    for (std::size_t i = 0; i < count; ++i) {
        // Clamped at 0, so with masks of 0 and 255 the result is 255 just where a is set and b is
        // not.
        const int v = a.data()[i] - b.data()[i];
        out.data()[i] = static_cast<std::uint8_t>(v < 0 ? 0 : v);
    }
    return out;
}

inline Image remove_dark_alpha_fringe(const Image& image)
{
    Image out = image;
    std::uint8_t* p = out.mutable_data();
    for (std::size_t i = 0; i < out.byte_size(); i += 4) {
        const unsigned a = p[i + 3];
        unsigned limit = 0;
        if (a > 0 && a < 255) {
            // 766 is above the largest colour sum, 765, so alpha 1 to 21 is always cleared. A
            // pixel of (70, 70, 70) sums to 210: it is cleared at alpha 100, where the limit is
            // 240, but stays at 150, where it is 126. From alpha 190 the limit is 0 and nothing is
            // cleared.
            limit = a < 22 ? 766 : (a < 110 ? 240 : (a < 190 ? 126 : 0));
        }
        if (unsigned{p[i]} + p[i + 1] + p[i + 2] < limit) {
            p[i + 3] = 0;
        }
    }
    return out;
}

// The masked branch of _blend_transition_images for 0 < alpha < 1.
inline Image masked_cross_fade(const Image& previous, const Image& next, double alpha)
{
    // Differences up to 8 count as no change, so noise there keeps the previous picture; 18 maps
    // to 32, and 88 or more saturates at 255.
    GrayImage change = value_map(grey(difference(previous, next)),
        [](int v) { return v < 8 ? 0 : std::min(255, static_cast<int>(truncate((v - 8) * 3.2))); });
    change = gaussian_blur(change, 1.1);
    // Scaling by alpha comes after the blur, so the mask's shape is the same throughout the fade
    // and its strength grows. A flat area at 32 gives 8 at alpha 0.25.
    change = value_map(change, [alpha](int v) { return static_cast<int>(truncate(clamp(v, 0, 255) * alpha)); });
    Image out = composite(next, previous, change);

    const GrayImage previous_present = alpha_mask_at_least(previous, 24);
    const GrayImage next_present = alpha_mask_at_least(next, 24);
    const GrayImage previous_only = subtract(previous_present, next_present);
    const GrayImage next_only = subtract(next_present, previous_present);
    const Image transparent(previous.width(), previous.height());
    // Pixels present in just one picture are not mixed: the previous outline holds until alpha
    // 0.5, then the next one replaces it. This has to follow the blend above, whose blurred mask
    // spreads over the outlines. The two masks never overlap, so the order of the two composites
    // does not matter.
    if (alpha < 0.5) {
        out = composite(previous, out, previous_only);
        out = composite(transparent, out, next_only);
    } else {
        out = composite(transparent, out, previous_only);
        out = composite(next, out, next_only);
    }
    // Runs last because the mixing above can itself leave dark, half-transparent pixels.
    return remove_dark_alpha_fringe(out);
}

} // namespace velquin::testing::reference
