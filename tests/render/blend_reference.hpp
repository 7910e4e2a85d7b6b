#pragma once
// Oracles that the vectorised per-frame code must match bit for bit: the scalar source-over and masked cross-fade
// (built from whole-image steps: difference, grey, point maps, blur, composites, dark-fringe clean-up) the frames
// were first written with, and a Gaussian blur written from its definition as a direct sum per pixel.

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
// Written from the definition of the blur the artwork was tuned with (Pillow's GaussianBlur) rather than from our
// running-sum code, so the two can disagree: three passes of an extended box filter along every row, then three
// along every column, each output a direct sum over its window with the line's end pixels repeated outward.

// An extended box: `whole` pixels on each side of the centre at full weight, plus one partial pixel beyond each
// end. Weights are 24-bit fixed point summing to at most 1.
struct ExtendedBox {
    int whole;
    std::uint32_t full_weight;
    std::uint32_t partial_weight;
};

// The box whose three-fold repetition has variance radius² (Gwosdek et al.), in single precision as Pillow
// computes it: the fractional length decides how the fixed-point weights round.
inline ExtendedBox extended_box(double radius)
{
    const float r = static_cast<float>(radius);
    const float variance = r * r / 3.0F;
    const auto length = static_cast<float>(std::sqrt(12.0 * variance + 1.0)); // of the box without its partial ends
    const float whole = static_cast<float>(std::floor((length - 1.0) / 2.0));
    const float fraction =
        (2 * whole + 1) * (whole * (whole + 1) - 3 * variance) / (6 * (variance - (whole + 1) * (whole + 1)));
    const float half_length = whole + fraction;
    ExtendedBox box{};
    box.whole = static_cast<int>(half_length);
    box.full_weight = static_cast<std::uint32_t>(static_cast<float>(1 << 24) / (half_length * 2 + 1));
    box.partial_weight = ((1U << 24) - static_cast<std::uint32_t>(2 * box.whole + 1) * box.full_weight) / 2;
    return box;
}

// One pass over the `n` pixels of a line that starts at `first` with `step` bytes between pixels.
template <int C> inline void box_pass(std::uint8_t* first, int n, std::size_t step, const ExtendedBox& box)
{
    std::vector<std::uint8_t> in(static_cast<std::size_t>(n) * C);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < C; ++c) {
            in[static_cast<std::size_t>(i) * C + c] = first[static_cast<std::size_t>(i) * step + c];
        }
    }
    auto at = [&](int i, int c) -> std::uint32_t {
        return in[static_cast<std::size_t>(std::clamp(i, 0, n - 1)) * C + c];
    };
    for (int x = 0; x < n; ++x) {
        for (int c = 0; c < C; ++c) {
            std::uint32_t sum = 0;
            for (int i = x - box.whole; i <= x + box.whole; ++i) {
                sum += at(i, c);
            }
            const std::uint32_t ends = at(x - box.whole - 1, c) + at(x + box.whole + 1, c);
            const std::uint32_t value = sum * box.full_weight + ends * box.partial_weight;
            first[static_cast<std::size_t>(x) * step + c] = static_cast<std::uint8_t>((value + (1U << 23)) >> 24);
        }
    }
}

template <int C> inline void gaussian_blur_buffer(std::uint8_t* pixels, int width, int height, double radius)
{
    const ExtendedBox box = extended_box(radius);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * C;
    for (int y = 0; y < height; ++y) {
        for (int pass = 0; pass < 3; ++pass) {
            box_pass<C>(pixels + y * row_bytes, width, C, box);
        }
    }
    for (int x = 0; x < width; ++x) {
        for (int pass = 0; pass < 3; ++pass) {
            box_pass<C>(pixels + static_cast<std::size_t>(x) * C, height, row_bytes, box);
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
    if (!image.empty()) {
        gaussian_blur_buffer<4>(out.mutable_data(), out.width(), out.height(), radius);
    }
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
