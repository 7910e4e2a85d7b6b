// Gaussian blur as three passes of an extended box blur per direction (Gwosdek et al., "Theoretical foundations
// of Gaussian convolution by extended box filtering"), with Pillow's single-precision radius arithmetic and its
// 24-bit fixed-point box weights.

#include "render/resample.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace velquin::render
{

namespace
{

constexpr int PASSES = 3;

// Box radius (integer part plus fractional edge weight) whose `passes`-fold repetition has variance radius².
// Kept in float: the fractional weight decides rounding of the fixed-point box weights.
float box_radius(float radius, int passes)
{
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

BoxWeights box_weights(float float_radius)
{
    BoxWeights b{};
    b.radius = static_cast<int>(float_radius);
    b.ww = static_cast<std::uint32_t>(static_cast<float>(1 << 24) / (float_radius * 2 + 1));
    b.fw = ((1U << 24) - static_cast<std::uint32_t>(b.radius * 2 + 1) * b.ww) / 2;
    return b;
}

// One box pass over a line of `n` pixels with C channels; edge pixels repeat outside the line.
// `in` and `out` must not overlap.
template <int C> void box_line(const std::uint8_t* in, std::uint8_t* out, int n, const BoxWeights& bw)
{
    const int lastx = n - 1;
    const int radius = bw.radius;
    const int edge_a = radius + 1 < n ? radius + 1 : n;
    const int edge_b = n - radius - 1 > 0 ? n - radius - 1 : 0;
    std::uint32_t acc[C];
    for (int c = 0; c < C; ++c) {
        acc[c] = static_cast<std::uint32_t>(in[c]) * static_cast<std::uint32_t>(radius + 1);
    }
    for (int x = 0; x < edge_a - 1; ++x) {
        for (int c = 0; c < C; ++c) {
            acc[c] += in[x * C + c];
        }
    }
    for (int c = 0; c < C; ++c) {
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
        for (int x = edge_b; x < edge_a; ++x) {
            step(x, 0, lastx, 0, lastx);
        }
        for (int x = edge_a; x <= lastx; ++x) {
            step(x, x - radius - 1, lastx, x - radius - 1, lastx);
        }
    }
}

// Blurs a C-channel buffer in place: all passes along rows, then all passes along columns.
template <int C> void gaussian_blur_buffer(std::uint8_t* pixels, int width, int height, double radius)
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
    const int longest = width > height ? width : height;
    std::vector<std::uint8_t> a(static_cast<std::size_t>(longest) * C);
    std::vector<std::uint8_t> b(a.size());
    const std::size_t stride = static_cast<std::size_t>(width) * C;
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
            std::swap(a, b);
        }
        for (int y = 0; y < height; ++y) {
            for (int c = 0; c < C; ++c) {
                pixels[y * stride + static_cast<std::size_t>(x) * C + c] = a[static_cast<std::size_t>(y) * C + c];
            }
        }
    }
}

} // namespace

Image gaussian_blur(const Image& image, double radius)
{
    Image out = image;
    if (image.empty() || radius == 0.0) {
        return out;
    }
    gaussian_blur_buffer<4>(out.mutable_data(), out.width(), out.height(), radius);
    return out;
}

GrayImage gaussian_blur(const GrayImage& image, double radius)
{
    GrayImage out = image;
    gaussian_blur_buffer<1>(out.data(), out.width(), out.height(), radius);
    return out;
}

} // namespace velquin::render
