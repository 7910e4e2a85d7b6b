// Resize by separable convolution (Pillow's two-pass scheme) and the premultiplied-alpha conversions.

#include "render/resample.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquin::render
{

namespace
{

// 8-bit pixels are convolved with 32-bit fixed-point coefficients: 8 bits of pixel, 2 bits of headroom for the
// negative lobes, the rest fraction.
constexpr int PRECISION_BITS = 32 - 8 - 2;

// Even, piecewise cubic in the distance from the sample point. It is 1 at 0 and 0 at 1 and 2, so a
// sample falling exactly on a pixel keeps that pixel. At 0.5 it gives 0.5625 and at 1.5 it gives
// -0.0625; these negative lobes are why sums can leave the 0 to 255 range.
double bicubic_kernel(double x)
{
    constexpr double a = -0.5;
    if (x < 0.0) {
        x = -x;
    }
    if (x < 1.0) {
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1;
    }
    if (x < 2.0) {
        return (((x - 5) * x + 8) * x - 4) * a;
    }
    return 0.0;
}

double sinc(double x)
{
    // The limit at 0 is set by hand: 0 / 0 would give NaN, which would spread through the weight
    // sum to the whole output pixel.
    if (x == 0.0) {
        return 1.0;
    }
    x = x * M_PI;
    return std::sin(x) / x;
}

// The sinc is multiplied by a second sinc stretched three times, which fades it to zero at the
// edge of the support.
double lanczos_kernel(double x)
{
    if (-3.0 <= x && x < 3.0) {
        return sinc(x) * sinc(x / 3);
    }
    return 0.0;
}

struct Kernel {
    double (*function)(double);
    // Half-width outside which `function` is zero, in source pixels when not shrinking. precompute
    // evaluates only inputs within it, so a value too small would cut the kernel off.
    double support;
};

Kernel kernel_of(ResampleFilter filter)
{
    return filter == ResampleFilter::lanczos ? Kernel{lanczos_kernel, 3.0} : Kernel{bicubic_kernel, 2.0};
}

// Per output position: the first input index, the number of inputs, and `ksize` fixed-point weights.
struct Coefficients {
    // Slots reserved per output position, not the number in use: the count in `bounds` says how
    // many are valid, and the rest stay 0.
    int ksize = 0;
    std::vector<int> bounds; // pairs (first, count)
    std::vector<std::int32_t> weights;
};

// Builds the weights for one axis, mapping the source span in0 to in1 onto `out_size` pixels.
// Shrinking 4 pixels to 2 with bicubic gives scale 2, support 4 and ksize 9; output 0 has its
// centre at 1.0 and its range -2 to 5 is cut to the 4 existing inputs.
Coefficients precompute(int in_size, float in0, float in1, int out_size, const Kernel& kernel)
{
    double scale = static_cast<double>(in1 - in0) / out_size;
    // When enlarging, the kernel keeps its natural width; narrowed with the scale it could fall
    // between source pixels and find no input.
    double filterscale = scale < 1.0 ? 1.0 : scale;
    const double support = kernel.support * filterscale;
    Coefficients c;
    c.ksize = static_cast<int>(std::ceil(support)) * 2 + 1;
    c.bounds.resize(static_cast<std::size_t>(out_size) * 2);
    c.weights.assign(static_cast<std::size_t>(out_size) * c.ksize, 0);
    std::vector<double> k(static_cast<std::size_t>(c.ksize));
    for (int xx = 0; xx < out_size; ++xx) {
        const double center = in0 + (xx + 0.5) * scale;
        double ww = 0.0;
        const double ss = 1.0 / filterscale;
        int xmin = static_cast<int>(center - support + 0.5);
        if (xmin < 0) {
            xmin = 0;
        }
        int xmax = static_cast<int>(center + support + 0.5);
        if (xmax > in_size) {
            xmax = in_size;
        }
        // From here on `xmax` is a count of inputs, no longer an end index.
        xmax -= xmin;
        for (int x = 0; x < xmax; ++x) {
            // Distance from the centre of source pixel x + xmin to the output centre, brought back
            // to kernel units.
            const double w = kernel.function((x + xmin - center + 0.5) * ss);
            k[static_cast<std::size_t>(x)] = w;
            ww += w;
        }
        std::int32_t* out = &c.weights[static_cast<std::size_t>(xx) * c.ksize];
        for (int x = 0; x < xmax; ++x) {
            double w = k[static_cast<std::size_t>(x)];
            // Normalising to a sum of 1 keeps flat areas at their value, also at the borders where
            // part of the kernel was cut off.
            if (ww != 0.0) {
                w /= ww;
            }
            // Round half away from zero into fixed point.
            out[x] = w < 0 ? static_cast<std::int32_t>(-0.5 + w * (1 << PRECISION_BITS))
                           : static_cast<std::int32_t>(0.5 + w * (1 << PRECISION_BITS));
        }
        c.bounds[static_cast<std::size_t>(xx) * 2] = xmin;
        c.bounds[static_cast<std::size_t>(xx) * 2 + 1] = xmax;
    }
    return c;
}

// Expects a sum that already holds the rounding half. A result of -3 becomes -2.5 with it, floors
// to -3 and is clamped to 0; overshoot above 255 is clamped likewise.
inline std::uint8_t clip8(int sum)
{
    const int v = sum >> PRECISION_BITS; // arithmetic shift: floors negative sums
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Horizontal pass over rows [first_row, first_row + out_height) of `in`.
void resample_horizontal(const std::uint8_t* in,
    int in_width,
    std::uint8_t* out,
    int out_width,
    int out_height,
    int first_row,
    const Coefficients& c)
{
    const std::size_t in_stride = static_cast<std::size_t>(in_width) * 4;
    for (int yy = 0; yy < out_height; ++yy) {
        const std::uint8_t* line = in + static_cast<std::size_t>(yy + first_row) * in_stride;
        std::uint8_t* dst = out + static_cast<std::size_t>(yy) * out_width * 4;
        for (int xx = 0; xx < out_width; ++xx) {
            const int xmin = c.bounds[static_cast<std::size_t>(xx) * 2];
            const int xmax = c.bounds[static_cast<std::size_t>(xx) * 2 + 1];
            const std::int32_t* k = &c.weights[static_cast<std::size_t>(xx) * c.ksize];
            // Starting at one half in fixed point turns the flooring shift in clip8 into rounding
            // to nearest.
            int ss0 = 1 << (PRECISION_BITS - 1);
            int ss1 = ss0;
            int ss2 = ss0;
            int ss3 = ss0;
            const std::uint8_t* src = line + static_cast<std::size_t>(xmin) * 4;
            for (int x = 0; x < xmax; ++x, src += 4) {
                ss0 += src[0] * k[x];
                ss1 += src[1] * k[x];
                ss2 += src[2] * k[x];
                ss3 += src[3] * k[x];
            }
            dst[0] = clip8(ss0);
            dst[1] = clip8(ss1);
            dst[2] = clip8(ss2);
            dst[3] = clip8(ss3);
            dst += 4;
        }
    }
}

// `row_shift` is the source row held in row 0 of `in`. The bounds count rows of the full source,
// so it is subtracted before indexing; it has to match the first row given to the horizontal pass.
void resample_vertical(
    const std::uint8_t* in, int width, std::uint8_t* out, int out_height, const Coefficients& c, int row_shift)
{
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int yy = 0; yy < out_height; ++yy) {
        const int ymin = c.bounds[static_cast<std::size_t>(yy) * 2] - row_shift;
        const int ymax = c.bounds[static_cast<std::size_t>(yy) * 2 + 1];
        const std::int32_t* k = &c.weights[static_cast<std::size_t>(yy) * c.ksize];
        std::uint8_t* dst = out + static_cast<std::size_t>(yy) * stride;
        for (std::size_t xx = 0; xx < stride; xx += 4) {
            int ss0 = 1 << (PRECISION_BITS - 1);
            int ss1 = ss0;
            int ss2 = ss0;
            int ss3 = ss0;
            // Walks down one pixel column, a whole row stride per weight.
            const std::uint8_t* src = in + static_cast<std::size_t>(ymin) * stride + xx;
            for (int y = 0; y < ymax; ++y, src += stride) {
                ss0 += src[0] * k[y];
                ss1 += src[1] * k[y];
                ss2 += src[2] * k[y];
                ss3 += src[3] * k[y];
            }
            dst[xx] = clip8(ss0);
            dst[xx + 1] = clip8(ss1);
            dst[xx + 2] = clip8(ss2);
            dst[xx + 3] = clip8(ss3);
        }
    }
}

} // namespace

Image premultiply(const Image& image)
{
    Image out(image.width(), image.height());
    const std::uint8_t* in = image.data();
    std::uint8_t* dst = out.mutable_data();
    const std::size_t n = image.byte_size();
    for (std::size_t i = 0; i < n; i += 4) {
        const unsigned alpha = in[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Division by 255 with rounding, done with shifts: 200 at alpha 128 gives 25728, then
            // (100 + 25728) >> 8 = 100.
            const unsigned tmp = in[i + c] * alpha + 128;
            dst[i + c] = static_cast<std::uint8_t>(((tmp >> 8) + tmp) >> 8);
        }
        dst[i + 3] = in[i + 3];
    }
    return out;
}

// Not an exact inverse of premultiply: 200 at alpha 128 is stored as 100 and comes back as 25500 /
// 128 = 199.
Image unpremultiply(const Image& image)
{
    Image out(image.width(), image.height());
    const std::uint8_t* in = image.data();
    std::uint8_t* dst = out.mutable_data();
    const std::size_t n = image.byte_size();
    for (std::size_t i = 0; i < n; i += 4) {
        const unsigned alpha = in[i + 3];
        // Alpha 0 must not reach the division, and at 255 the division would change nothing.
        if (alpha == 255 || alpha == 0) {
            dst[i] = in[i];
            dst[i + 1] = in[i + 1];
            dst[i + 2] = in[i + 2];
        } else {
            for (std::size_t c = 0; c < 3; ++c) {
                const unsigned v = 255 * in[i + c] / alpha;
                // Filtering can leave a colour above its alpha: 60 at alpha 50 gives 306, which
                // would wrap in a byte.
                dst[i + c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
            }
        }
        dst[i + 3] = in[i + 3];
    }
    return out;
}

// Runs the horizontal pass first, then the vertical one, skipping an axis whose size is unchanged.
// The intermediate picture is rounded to 8 bits, so swapping the passes could change pixels.
Image resize_channels(const Image& image, int width, int height, ResampleFilter filter)
{
    if (width < 1 || height < 1) {
        throw std::invalid_argument(
            "resize target must be at least 1 x 1, got " + std::to_string(width) + " x " + std::to_string(height));
    }
    if (image.empty()) {
        throw std::invalid_argument("cannot resize an empty image");
    }
    if (width == image.width() && height == image.height()) {
        return image;
    }
    const Kernel kernel = kernel_of(filter);
    const bool need_horizontal = width != image.width();
    const bool need_vertical = height != image.height();
    const Coefficients horizontal = precompute(image.width(), 0.0F, static_cast<float>(image.width()), width, kernel);
    const Coefficients vertical = precompute(image.height(), 0.0F, static_cast<float>(image.height()), height, kernel);

    // Only the source rows that the vertical pass reads go through the horizontal pass.
    const int first_row = vertical.bounds[0];
    // One past the last row needed: start plus count of the last output row.
    const int last_row = vertical.bounds[static_cast<std::size_t>(height) * 2 - 2]
        + vertical.bounds[static_cast<std::size_t>(height) * 2 - 1];

    Image current = image;
    // Stays 0 when the horizontal pass is skipped, because the vertical pass then reads the full
    // source.
    int row_shift = 0;
    if (need_horizontal) {
        Image temp(width, need_vertical ? last_row - first_row : height);
        resample_horizontal(image.data(),
            image.width(),
            temp.mutable_data(),
            width,
            temp.height(),
            need_vertical ? first_row : 0,
            horizontal);
        current = temp;
        row_shift = need_vertical ? first_row : 0;
    }
    if (!need_vertical) {
        return current;
    }
    Image out(current.width(), height);
    resample_vertical(current.data(), current.width(), out.mutable_data(), height, vertical, row_shift);
    return out;
}

Image resize(const Image& image, int width, int height, ResampleFilter filter)
{
    // Returning before the conversions matters because the round trip through premultiplied colour
    // loses precision. An empty image is kept out of the shortcut so that resize_channels rejects
    // it.
    if (width == image.width() && height == image.height() && !image.empty()) {
        return image;
    }
    return unpremultiply(resize_channels(premultiply(image), width, height, filter));
}

} // namespace velquin::render
