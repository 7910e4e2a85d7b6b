// Gaussian blur as three passes of an extended box blur per direction (Gwosdek et al., "Theoretical foundations
// of Gaussian convolution by extended box filtering"), with Pillow's single-precision radius arithmetic and its
// 24-bit fixed-point box weights.

#include "render/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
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

// Where a box pass over a line of `n` pixels stops reading repeated left edge pixels (`a`) and starts reading
// repeated right edge pixels (`b`); on a line shorter than the box the two ranges overlap (a > b).
struct LineEdges {
    int a;
    int b;
};

LineEdges line_edges(int n, int radius)
{
    return {radius + 1 < n ? radius + 1 : n, n - radius - 1 > 0 ? n - radius - 1 : 0};
}

// Walks the outputs of a box pass over `n` pixels in order, handing `step` each position with the pixels it
// reads, already clamped to the line: the one leaving the running sum, the one entering it, and the two partial
// pixels beyond the window's ends.
template <typename Step> inline void for_each_box_step(int n, int radius, Step&& step)
{
    const int lastx = n - 1;
    const LineEdges edge = line_edges(n, radius);
    if (edge.a <= edge.b) {
        for (int x = 0; x < edge.a; ++x) {
            step(x, 0, x + radius, 0, x + radius + 1);
        }
        for (int x = edge.a; x < edge.b; ++x) {
            step(x, x - radius - 1, x + radius, x - radius - 1, x + radius + 1);
        }
        for (int x = edge.b; x <= lastx; ++x) {
            step(x, x - radius - 1, lastx, x - radius - 1, lastx);
        }
    } else {
        for (int x = 0; x < edge.b; ++x) {
            step(x, 0, x + radius, 0, x + radius + 1);
        }
        for (int x = edge.b; x < edge.a; ++x) {
            step(x, 0, lastx, 0, lastx);
        }
        for (int x = edge.a; x <= lastx; ++x) {
            step(x, x - radius - 1, lastx, x - radius - 1, lastx);
        }
    }
}

// One box pass over a line of `n` pixels with C channels; edge pixels repeat outside the line.
// `in` and `out` must not overlap.
template <int C> void box_line(const std::uint8_t* in, std::uint8_t* out, int n, const BoxWeights& bw)
{
    const int lastx = n - 1;
    const int radius = bw.radius;
    const int edge_a = line_edges(n, radius).a;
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
    for_each_box_step(n, radius, step);
}

inline std::uint8_t three_tap(std::uint32_t left, std::uint32_t centre, std::uint32_t right, const BoxWeights& bw)
{
    return static_cast<std::uint8_t>((centre * bw.ww + (left + right) * bw.fw + (1U << 23)) >> 24);
}

// box_line for a box of radius 0 (small blurs such as the cross-fade's): the running sum is the centre pixel
// itself, so each output is a three-tap filter with no dependency between neighbours, which vectorises.
template <int C> void three_tap_line(const std::uint8_t* in, std::uint8_t* out, int n, const BoxWeights& bw)
{
    if (n == 1) {
        for (int c = 0; c < C; ++c) {
            out[c] = three_tap(in[c], in[c], in[c], bw);
        }
        return;
    }
    const int last = (n - 1) * C;
    for (int c = 0; c < C; ++c) {
        out[c] = three_tap(in[c], in[c], in[C + c], bw);
        out[last + c] = three_tap(in[last - C + c], in[last + c], in[last + c], bw);
    }
    for (int i = C; i < last; ++i) {
        out[i] = three_tap(in[i - C], in[i], in[i + C], bw);
    }
}

// The column passes: box_line run on every column at once, one image row at a time, so memory is read in rows
// and the per-column work vectorises. Rows hold `lanes` bytes, `in_stride` and `out_stride` apart; `sums` holds
// one running sum per lane.
void box_columns(const std::uint8_t* in,
    std::size_t in_stride,
    std::uint8_t* out,
    std::size_t out_stride,
    int n,
    std::size_t lanes,
    const BoxWeights& bw,
    std::vector<std::uint32_t>& sums)
{
    const int lastx = n - 1;
    const int radius = bw.radius;
    const int edge_a = line_edges(n, radius).a;
    const std::uint32_t ww = bw.ww;
    const std::uint32_t fw = bw.fw;
    auto row = [in, in_stride](int y) { return in + static_cast<std::size_t>(y) * in_stride; };
    std::uint32_t* acc = sums.data();
    {
        const std::uint8_t* first = row(0);
        const std::uint8_t* last = row(lastx);
        const auto first_weight = static_cast<std::uint32_t>(radius + 1);
        const auto last_weight = static_cast<std::uint32_t>(radius - edge_a + 1);
        for (std::size_t j = 0; j < lanes; ++j) {
            acc[j] = first[j] * first_weight + last[j] * last_weight;
        }
        for (int y = 0; y < edge_a - 1; ++y) {
            const std::uint8_t* r = row(y);
            for (std::size_t j = 0; j < lanes; ++j) {
                acc[j] += r[j];
            }
        }
    }
    auto step = [&](int y, int subtract, int add, int far_left, int far_right) {
        const std::uint8_t* s = row(subtract);
        const std::uint8_t* a = row(add);
        const std::uint8_t* fl = row(far_left);
        const std::uint8_t* fr = row(far_right);
        std::uint8_t* o = out + static_cast<std::size_t>(y) * out_stride;
        for (std::size_t j = 0; j < lanes; ++j) {
            acc[j] += static_cast<std::uint32_t>(a[j]) - static_cast<std::uint32_t>(s[j]);
            const std::uint32_t bulk = acc[j] * ww + (static_cast<std::uint32_t>(fl[j]) + fr[j]) * fw;
            o[j] = static_cast<std::uint8_t>((bulk + (1U << 23)) >> 24);
        }
    };
    for_each_box_step(n, radius, step);
}

// The box, in pixels, holding every non-zero byte of a C-channel buffer; empty when every byte is zero.
template <int C> Box nonzero_box(const std::uint8_t* pixels, int width, int height)
{
    const std::size_t stride = static_cast<std::size_t>(width) * C;
    Box box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * stride;
        std::uint8_t any = 0;
        for (std::size_t i = 0; i < stride; ++i) {
            any |= row[i];
        }
        if (any == 0) {
            continue;
        }
        std::size_t first = 0;
        while (row[first] == 0) {
            ++first;
        }
        std::size_t last = stride - 1;
        while (row[last] == 0) {
            --last;
        }
        box.left = std::min(box.left, static_cast<int>(first / C));
        box.right = std::max(box.right, static_cast<int>(last / C) + 1);
        box.top = std::min(box.top, y);
        box.bottom = y + 1;
    }
    return box;
}

// Blurs a C-channel buffer in place: all passes along rows, then all passes along columns.
// Zero stays zero under a box pass, and one pass reaches radius + 1 pixels to each side: so only the box around
// the non-zero pixels, widened by the reach of all passes, is worked on. Inside it the edge repetition only ever
// repeats zeros, exactly as the zeros outside would have been read.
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
    const Box content = nonzero_box<C>(pixels, width, height);
    if (content.right <= content.left) {
        return;
    }
    const int reach = PASSES * (bw.radius + 1);
    const int left = std::max(0, content.left - reach);
    const int top = std::max(0, content.top - reach);
    const int w = std::min(width, content.right + reach) - left;
    const int h = std::min(height, content.bottom + reach) - top;

    const std::size_t stride = static_cast<std::size_t>(width) * C;
    const std::size_t lanes = static_cast<std::size_t>(w) * C;
    std::uint8_t* region = pixels + static_cast<std::size_t>(top) * stride + static_cast<std::size_t>(left) * C;
    std::vector<std::uint8_t> line(lanes);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = region + y * stride;
        for (int pass = 0; pass < PASSES; ++pass) {
            if (bw.radius == 0) {
                three_tap_line<C>(row, line.data(), w, bw);
            } else {
                box_line<C>(row, line.data(), w, bw);
            }
            std::copy(line.begin(), line.end(), row);
        }
    }
    std::vector<std::uint8_t> other(lanes * static_cast<std::size_t>(h));
    std::vector<std::uint32_t> sums(lanes);
    std::uint8_t* from = region;
    std::size_t from_stride = stride;
    std::uint8_t* to = other.data();
    std::size_t to_stride = lanes;
    for (int pass = 0; pass < PASSES; ++pass) {
        box_columns(from, from_stride, to, to_stride, h, lanes, bw, sums);
        std::swap(from, to);
        std::swap(from_stride, to_stride);
    }
    if (from != region) {
        for (int y = 0; y < h; ++y) {
            std::copy_n(other.data() + y * lanes, lanes, region + y * stride);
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
    gaussian_blur_in_place(out, radius);
    return out;
}

void gaussian_blur_in_place(GrayImage& image, double radius)
{
    gaussian_blur_buffer<1>(image.data(), image.width(), image.height(), radius);
}

} // namespace velquin::render
