// Geometric transforms: rotation with canvas expansion and the mesh (quad per cell) warp. Both map every output
// pixel centre back into the source and sample there with Pillow's transform cubic (a = -1), treating anything
// outside the source as empty.

#include "render/resample.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace velquin::render
{

namespace
{

// Repeats the edge pixel for indices outside the line. `size` must be at least 1, since 0 would
// give -1.
inline int clamp_index(int v, int size)
{
    return v < 0 ? 0 : (v < size ? v : size - 1);
}

// Two channels per SSE2 register; each lane does exactly the scalar IEEE operations, so results are unchanged.
typedef double Pair __attribute__((vector_size(16)));

struct Lanes {
    Pair lo; // r, g
    Pair hi; // b, a
};

// Interpolates between v2 (d = 0) and v3 (d = 1), with v1 and v4 shaping the slopes, evaluated by
// Horner's scheme. It can overshoot: 0, 100, 100, 0 at d = 0.5 gives 125, so the caller clamps.
inline Pair cubic(Pair v1, Pair v2, Pair v3, Pair v4, double d)
{
    const Pair p1 = v2;
    const Pair p2 = -v1 + v3;
    const Pair p3 = 2 * (v1 - v2) + v3 - v4;
    const Pair p4 = -v1 + v2 - v3 + v4;
    return p1 + d * (p2 + d * (p3 + d * p4));
}

inline Lanes cubic(const Lanes& v1, const Lanes& v2, const Lanes& v3, const Lanes& v4, double d)
{
    return {cubic(v1.lo, v2.lo, v3.lo, v4.lo, d), cubic(v1.hi, v2.hi, v3.hi, v4.hi, d)};
}

inline Lanes lanes(const std::uint8_t* p)
{
    return {Pair{double(p[0]), double(p[1])}, Pair{double(p[2]), double(p[3])}};
}

// c0 to c3 are byte offsets into the row, already multiplied by 4, and are shared by the four rows
// of one sample.
inline Lanes row_cubic(const std::uint8_t* row, int c0, int c1, int c2, int c3, double dx)
{
    return cubic(lanes(row + c0), lanes(row + c1), lanes(row + c2), lanes(row + c3), dx);
}

// Samples the 4 channels at (xin, yin) in pixel-edge coordinates. False when the point lies outside the source.
inline bool sample_bicubic(const Image& src, double xin, double yin, std::uint8_t* out)
{
    const int w = src.width();
    const int h = src.height();
    // Tested before the half-pixel shift, so points within half a pixel of the border still count
    // as inside.
    if (xin < 0.0 || xin >= w || yin < 0.0 || yin >= h) {
        return false;
    }
    // Moves to coordinates where pixel i sits at integer i: an input of 2.5 is the centre of pixel
    // 2 and gives a fraction of 0.
    xin -= 0.5;
    yin -= 0.5;
    // A plain cast truncates towards zero: -0.3 would become 0 with fraction -0.3, while the floor
    // gives -1 with fraction 0.7.
    int x = xin < 0.0 ? static_cast<int>(std::floor(xin)) : static_cast<int>(xin);
    int y = yin < 0.0 ? static_cast<int>(std::floor(yin)) : static_cast<int>(yin);
    const double dx = xin - x;
    const double dy = yin - y;
    // Steps back to the first of the four taps, one before the pixel at or left of the point.
    --x;
    --y;
    const int c0 = clamp_index(x, w) * 4;
    const int c1 = clamp_index(x + 1, w) * 4;
    const int c2 = clamp_index(x + 2, w) * 4;
    const int c3 = clamp_index(x + 3, w) * 4;
    // Rows past the bottom or top repeat the nearest row that exists.
    const Lanes v1 = row_cubic(src.row(clamp_index(y, h)), c0, c1, c2, c3, dx);
    // A missing row reuses the previous result instead of being computed again. With 4 rows and
    // yin = 3.2 the taps are rows 2, 3, 3, 3; at yin = -0.3 they are rows 0, 0, 0, 1.
    const Lanes v2 = (y + 1 >= 0 && y + 1 < h) ? row_cubic(src.row(y + 1), c0, c1, c2, c3, dx) : v1;
    const Lanes v3 = (y + 2 >= 0 && y + 2 < h) ? row_cubic(src.row(y + 2), c0, c1, c2, c3, dx) : v2;
    const Lanes v4 = (y + 3 >= 0 && y + 3 < h) ? row_cubic(src.row(y + 3), c0, c1, c2, c3, dx) : v3;
    const Lanes v = cubic(v1, v2, v3, v4, dy);
    const double values[4] = {v.lo[0], v.lo[1], v.hi[0], v.hi[1]};
    for (int b = 0; b < 4; ++b) {
        // Clamped and then truncated, not rounded: 99.9 becomes 99.
        out[b] = values[b] < 0.0 ? 0 : (values[b] >= 255.0 ? 255 : static_cast<std::uint8_t>(values[b]));
    }
    return true;
}

// Fills `box` of `out` (clipped to it) from `src` through `map`, which turns box-relative pixel centres into
// source coordinates. Unmapped pixels are cleared.
template <typename Map> void generic_transform(Image& out, const Image& src, Box box, Map map)
{
    box.left = box.left < 0 ? 0 : box.left;
    box.top = box.top < 0 ? 0 : box.top;
    box.right = box.right > out.width() ? out.width() : box.right;
    box.bottom = box.bottom > out.height() ? out.height() : box.bottom;
    // Nothing is left after clipping, as for a box wholly outside the canvas.
    if (box.left >= box.right || box.top >= box.bottom) {
        return;
    }
    std::uint8_t* base = out.mutable_data();
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint8_t* px = base + (static_cast<std::size_t>(y) * out.width() + box.left) * 4;
        for (int x = box.left; x < box.right; ++x, px += 4) {
            double xx = 0;
            double yy = 0;
            map(x - box.left, y - box.top, xx, yy);
            if (!sample_bicubic(src, xx, yy, px)) {
                // sample_bicubic leaves the pixel untouched on failure, so it is cleared here;
                // otherwise an earlier overlapping cell would show through.
                px[0] = px[1] = px[2] = px[3] = 0;
            }
        }
    }
}

// Python's float modulo: the result takes the divisor's sign.
double python_mod(double x, double m)
{
    // fmod takes the sign of x: -90 modulo 360 gives -90 here, and adding the divisor makes it
    // 270.
    double r = std::fmod(x, m);
    if (r != 0.0) {
        if ((m < 0) != (r < 0)) {
            r += m;
        }
    } else {
        r = std::copysign(0.0, m);
    }
    return r;
}

// round(x, 15) as Python does it: correctly rounded decimal, ties to even, read back.
double round15(double x)
{
    // Large enough for the sines and cosines passed in, which have one digit before the point and
    // 15 after it.
    char text[64];
    std::snprintf(text, sizeof text, "%.15f", x);
    return std::strtod(text, nullptr);
}

// Writes the output in order and looks up the source of each pixel; width and height trade places.
// Counter-clockwise, the top-right source pixel lands top-left; clockwise, the bottom-left one
// does.
Image transpose_quarter(const Image& image, bool counter_clockwise)
{
    const int w = image.width();
    const int h = image.height();
    Image out(h, w);
    std::uint8_t* dst = out.mutable_data();
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < h; ++x, dst += 4) {
            const int sx = counter_clockwise ? w - 1 - y : y;
            const int sy = counter_clockwise ? x : h - 1 - x;
            const std::uint8_t* s = image.row(sy) + static_cast<std::size_t>(sx) * 4;
            dst[0] = s[0];
            dst[1] = s[1];
            dst[2] = s[2];
            dst[3] = s[3];
        }
    }
    return out;
}

Image rotate_half_turn(const Image& image)
{
    Image out(image.width(), image.height());
    const std::size_t n = image.byte_size();
    const std::uint8_t* src = image.data();
    std::uint8_t* dst = out.mutable_data();
    for (std::size_t i = 0; i < n; i += 4) {
        // Pixels are read back to front but the four channel bytes of each stay in order: with two
        // pixels, i = 0 reads from byte 4.
        const std::size_t j = n - 4 - i;
        dst[i] = src[j];
        dst[i + 1] = src[j + 1];
        dst[i + 2] = src[j + 2];
        dst[i + 3] = src[j + 3];
    }
    return out;
}

} // namespace

Image rotate_expand(const Image& image, double degrees)
{
    // Brings negative and large angles into one turn, so -90 takes the exact 270 path below.
    const double angle = python_mod(degrees, 360.0);
    if (angle == 0) {
        return image;
    }
    if (angle == 180) {
        return rotate_half_turn(image);
    }
    if (angle == 90 || angle == 270) {
        return transpose_quarter(image, angle == 90);
    }
    const int w = image.width();
    const int h = image.height();
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    // The matrix maps output positions back to the source, hence the opposite rotation.
    const double radians = -(angle * (M_PI / 180.0));
    // Rounding removes noise such as 0.5000000000000001 for the cosine of 60 degrees, which could
    // otherwise push a corner over a whole number and enlarge the canvas by a pixel.
    double m[6] = {round15(std::cos(radians)),
        round15(std::sin(radians)),
        0.0,
        round15(-std::sin(radians)),
        round15(std::cos(radians)),
        0.0};
    auto apply = [&m](double x, double y, double& ox, double& oy) {
        ox = m[0] * x + m[1] * y + m[2];
        oy = m[3] * x + m[4] * y + m[5];
    };
    double tx = 0;
    double ty = 0;
    // Relies on the translation still being 0: the rotated negative centre plus the centre gives
    // the shift that keeps the centre fixed.
    apply(-cx, -cy, tx, ty);
    m[2] = tx + cx;
    m[5] = ty + cy;

    // The corners go through the inverse rotation, which spans the same extent as the forward one
    // because the rectangle is symmetric about its centre. A 100 x 100 image at 45 degrees spans
    // about -20.7 to 120.7, so the canvas is 121 + 21 = 142 wide.
    double min_x = 0;
    double max_x = 0;
    double min_y = 0;
    double max_y = 0;
    const double corners[4][2] = {{0, 0},
        {static_cast<double>(w), 0},
        {static_cast<double>(w), static_cast<double>(h)},
        {0, static_cast<double>(h)}};
    for (int i = 0; i < 4; ++i) {
        double x = 0;
        double y = 0;
        apply(corners[i][0], corners[i][1], x, y);
        min_x = i == 0 || x < min_x ? x : min_x;
        max_x = i == 0 || x > max_x ? x : max_x;
        min_y = i == 0 || y < min_y ? y : min_y;
        max_y = i == 0 || y > max_y ? y : max_y;
    }
    const int nw = static_cast<int>(std::ceil(max_x) - std::floor(min_x));
    const int nh = static_cast<int>(std::ceil(max_y) - std::floor(min_y));
    // Maps the enlarged canvas's origin into the source, (-21, -21) before rotation in that
    // example. It has to run while `m` still holds the translation about the centre, which its
    // result then replaces.
    apply(-(nw - w) / 2.0, -(nh - h) / 2.0, tx, ty);
    m[2] = tx;
    m[5] = ty;

    const Image source = premultiply(image);
    Image out(nw, nh);
    generic_transform(out, source, Box{0, 0, nw, nh}, [&m](int x, int y, double& ox, double& oy) {
        const double xin = x + 0.5;
        const double yin = y + 0.5;
        ox = m[0] * xin + m[1] * yin + m[2];
        oy = m[3] * xin + m[4] * yin + m[5];
    });
    return unpremultiply(out);
}

Image mesh_warp_premultiplied(const Image& premultiplied, int width, int height, std::span<const MeshCell> cells)
{
    Image out(width, height);
    for (const MeshCell& cell : cells) {
        const double w = cell.box.right - cell.box.left;
        const double h = cell.box.bottom - cell.box.top;
        // An empty box would make the divisions below divide by zero.
        if (w <= 0 || h <= 0) {
            throw std::invalid_argument("mesh cell box must not be empty");
        }
        const auto& q = cell.quad; // top-left, bottom-left, bottom-right, top-right
        const double as = 1.0 / w;
        const double at = 1.0 / h;
        // Bilinear coefficients, x first and then y: start value, change per pixel across, change
        // per pixel down, and a cross term that is 0 for a parallelogram. For a 10 x 10 box over a
        // 20 x 20 square at the origin the x slope is 2, so output column 3 samples at 3.5 * 2 =
        // 7.
        const double a[8] = {q[0],
            (q[6] - q[0]) * as,
            (q[2] - q[0]) * at,
            (q[4] - q[2] - q[6] + q[0]) * as * at,
            q[1],
            (q[7] - q[1]) * as,
            (q[3] - q[1]) * at,
            (q[5] - q[3] - q[7] + q[1]) * as * at};
        generic_transform(out, premultiplied, cell.box, [&a](int x, int y, double& ox, double& oy) {
            const double xin = x + 0.5;
            const double yin = y + 0.5;
            ox = a[0] + a[1] * xin + a[2] * yin + a[3] * xin * yin;
            oy = a[4] + a[5] * xin + a[6] * yin + a[7] * xin * yin;
        });
    }
    return out;
}

// Premultiplying first keeps the hidden colour of transparent pixels out of the interpolation.
Image mesh_warp(const Image& image, int width, int height, std::span<const MeshCell> cells)
{
    return unpremultiply(mesh_warp_premultiplied(premultiply(image), width, height, cells));
}

} // namespace velquin::render
