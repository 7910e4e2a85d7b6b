/*
 * Crops, measures, mirrors, layers, mixes and draws on RGBA images. Cropping and placing one image
 * on another first reduce the offset to a clipped overlap, so their loops need no bounds test per
 * pixel. Compositing, pasting and shapes change the image passed in; the rest return a new image
 * or a box. Write access is requested once per call, after the cases with nothing to draw have
 * returned, because a request may copy the buffer and takes a new generation.
 */
#include "render/image_ops.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace velquin::render
{

namespace
{

// x / 255 rounded to nearest, exact for every product of two bytes.
inline unsigned div255(unsigned x)
{
    // Adding 128 turns truncation into rounding, and adding the high part back replaces the
    // division: 382 becomes 510, then 511 >> 8 = 1, while 383 becomes 511, then 512 >> 8 = 2.
    const unsigned tmp = x + 128;
    return ((tmp >> 8) + tmp) >> 8;
}

void require_same_size(int w1, int h1, int w2, int h2, const char* what)
{
    if (w1 != w2 || h1 != h2) {
        throw std::invalid_argument(std::string(what) + ": images differ in size");
    }
}

// The overlap of a width x height source placed at (left, top) with the destination, in source coordinates.
struct Overlap {
    int src_x = 0;
    int src_y = 0;
    int dst_x = 0;
    int dst_y = 0;
    int width = 0;
    int height = 0;
};

// A negative offset skips source pixels, a positive one skips destination pixels. A source 6 wide
// on a destination 10 wide gives width 4 from src_x 2 when left is -2, width 2 at dst_x 8 when
// left is 8, and an empty overlap when left is 12.
Overlap overlap(int dst_w, int dst_h, int src_w, int src_h, int left, int top)
{
    Overlap o;
    o.src_x = left < 0 ? -left : 0;
    o.src_y = top < 0 ? -top : 0;
    o.dst_x = left < 0 ? 0 : left;
    o.dst_y = top < 0 ? 0 : top;
    o.width = std::min(src_w - o.src_x, dst_w - o.dst_x);
    o.height = std::min(src_h - o.src_y, dst_h - o.dst_y);
    if (o.width < 0 || o.height < 0) {
        o.width = o.height = 0;
    }
    return o;
}

// Moves all four channels, alpha included, towards `in` by m / 255. The weights add up to 255, so
// the sum stays within 255 * 255.
inline void blend_pixel(std::uint8_t* out, const std::uint8_t* in, unsigned m)
{
    for (int c = 0; c < 4; ++c) {
        out[c] = static_cast<std::uint8_t>(div255(out[c] * (255 - m) + in[c] * m));
    }
}

} // namespace

Image crop(const Image& image, Box box)
{
    if (box.right < box.left || box.bottom < box.top) {
        throw std::invalid_argument("crop box has negative size");
    }
    Image out(box.width(), box.height());
    // The box acts as a canvas with the image placed at its negated corner: left 3 skips three
    // image columns, left -2 leaves two columns with the canvas's transparent fill.
    const Overlap o = overlap(out.width(), out.height(), image.width(), image.height(), -box.left, -box.top);
    if (o.width > 0 && o.height > 0) {
        std::uint8_t* base = out.mutable_data();
        for (int y = 0; y < o.height; ++y) {
            std::memcpy(base + (static_cast<std::size_t>(o.dst_y + y) * out.width() + o.dst_x) * 4,
                image.row(o.src_y + y) + static_cast<std::size_t>(o.src_x) * 4,
                static_cast<std::size_t>(o.width) * 4);
        }
    }
    return out;
}

namespace
{

// Rows are scanned downward, so the first row with a hit fixes `top` and the last one `bottom`; a
// `top` still negative means no hit. A single hit at (3, 5) gives the box 3, 5, 4, 6.
template <typename Present> std::optional<Box> bounding_box_of(int width, int height, Present present)
{
    int left = width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        bool any = false;
        for (int x = 0; x < width; ++x) {
            if (present(x, y)) {
                any = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (any) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (top < 0) {
        return std::nullopt;
    }
    return Box{left, top, right + 1, bottom + 1};
}

} // namespace

std::optional<Box> alpha_bounding_box(const Image& image)
{
    const std::uint8_t* base = image.data();
    const int width = image.width();
    return bounding_box_of(width, image.height(), [base, width](int x, int y) {
        return base[(static_cast<std::size_t>(y) * width + x) * 4 + 3] != 0;
    });
}

// Counts a pixel when any of its four bytes is set, so colour left under zero alpha widens this
// box but not the one from `alpha_bounding_box`.
std::optional<Box> content_bounding_box(const Image& image)
{
    const std::uint8_t* base = image.data();
    const int width = image.width();
    return bounding_box_of(width, image.height(), [base, width](int x, int y) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, base + (static_cast<std::size_t>(y) * width + x) * 4, 4);
        return pixel != 0;
    });
}

Image mirror(const Image& image)
{
    Image out(image.width(), image.height());
    std::uint8_t* dst = out.mutable_data();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* src = image.row(y);
        for (int x = image.width() - 1; x >= 0; --x, dst += 4) {
            std::memcpy(dst, src + static_cast<std::size_t>(x) * 4, 4);
        }
    }
    return out;
}

namespace
{

// Alpha is the fourth byte in memory, which is the top byte of a loaded word on little-endian
// machines and the lowest on big-endian ones.
constexpr unsigned ALPHA_SHIFT = std::endian::native == std::endian::little ? 24 : 0;

inline std::uint32_t load_pixel(const std::uint8_t* p)
{
    std::uint32_t word = 0;
    std::memcpy(&word, p, 4);
    return word;
}

inline std::uint32_t alpha_of(std::uint32_t word)
{
    return (word >> ALPHA_SHIFT) & 0xFFU;
}

// Source-over needs the full weighting only where a translucent source meets a non-empty destination. Everywhere
// else the exact result is the source itself (opaque source, or nothing under it) or the destination (empty
// source).
inline std::uint32_t needs_weighting(std::uint32_t source_alpha, std::uint32_t destination_alpha)
{
    // Alpha 0 wraps to the largest unsigned value and 255 becomes 254, so one comparison picks 1
    // to 254. The plain & avoids a branch, which suits the vectorised pass in `alpha_composite`.
    return static_cast<std::uint32_t>(source_alpha - 1U < 254U) & static_cast<std::uint32_t>(destination_alpha != 0);
}

// Integer source-over with 7 extra bits of precision and rounded divisions.
inline void source_over(std::uint8_t* dst, const std::uint8_t* src)
{
    constexpr unsigned SHIFT = 7;
    const unsigned sa = src[3];
    const unsigned blend_a = dst[3] * (255 - sa);
    const unsigned outa255 = sa * 255 + blend_a;
    // The source's share of the resulting alpha, scaled so that both shares sum to 32640. Source
    // alpha 128 on an opaque pixel gives 16384 and 16256, and colour 200 over 100 becomes 150. The
    // divisor is not zero because `alpha_composite` passes only pixels that need weighting, and
    // with alpha up to 254 the product fits 32 bits.
    const unsigned coef1 = sa * 255 * 255 * (1U << SHIFT) / outa255;
    const unsigned coef2 = 255 * (1U << SHIFT) - coef1;
    for (int c = 0; c < 3; ++c) {
        const unsigned tmp = src[c] * coef1 + dst[c] * coef2 + (0x80U << SHIFT);
        dst[c] = static_cast<std::uint8_t>((((tmp >> 8) + tmp) >> 8) >> SHIFT);
    }
    const unsigned a = outa255 + 0x80;
    dst[3] = static_cast<std::uint8_t>(((a >> 8) + a) >> 8);
}

} // namespace

void alpha_composite(Image& destination, const Image& source, int left, int top)
{
    const Overlap o = overlap(destination.width(), destination.height(), source.width(), source.height(), left, top);
    if (o.width <= 0 || o.height <= 0) {
        return;
    }
    std::uint8_t* base = destination.mutable_data();
    const auto width = static_cast<std::size_t>(o.width);
    for (int y = 0; y < o.height; ++y) {
        std::uint8_t* dst = base + (static_cast<std::size_t>(o.dst_y + y) * destination.width() + o.dst_x) * 4;
        const std::uint8_t* src = source.row(o.src_y + y) + static_cast<std::size_t>(o.src_x) * 4;
        // Frames are mostly drawn onto empty canvases, where no pixel needs the weighting: find that out with
        // one vectorised pass, weight the few that need it, then copy the rest as whole words.
        std::uint32_t weighted = 0;
        for (std::size_t x = 0; x < width; ++x) {
            weighted |= needs_weighting(alpha_of(load_pixel(src + x * 4)), alpha_of(load_pixel(dst + x * 4)));
        }
        if (weighted != 0) {
            for (std::size_t x = 0; x < width; ++x) {
                if (needs_weighting(src[x * 4 + 3], dst[x * 4 + 3]) != 0) {
                    source_over(dst + x * 4, src + x * 4);
                }
            }
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t s = load_pixel(src + x * 4);
            const std::uint32_t d = load_pixel(dst + x * 4);
            const std::uint32_t sa = alpha_of(s);
            // Weighted pixels now hold a non-zero alpha under a translucent source, so they are left alone here.
            const bool take_source = sa != 0 && needs_weighting(sa, alpha_of(d)) == 0;
            const std::uint32_t out = take_source ? s : d;
            std::memcpy(dst + x * 4, &out, 4);
        }
    }
}

// Uses the source's alpha as a paste mask for every channel, so alpha is mixed too, unlike in
// `alpha_composite`. Colour 200 with alpha 128 on an all-zero pixel becomes colour 100 with alpha
// 64; on an opaque pixel the alpha falls to 191.
void masked_paste_self(Image& destination, const Image& source, int left, int top)
{
    const Overlap o = overlap(destination.width(), destination.height(), source.width(), source.height(), left, top);
    if (o.width <= 0 || o.height <= 0) {
        return;
    }
    std::uint8_t* base = destination.mutable_data();
    for (int y = 0; y < o.height; ++y) {
        std::uint8_t* dst = base + (static_cast<std::size_t>(o.dst_y + y) * destination.width() + o.dst_x) * 4;
        const std::uint8_t* src = source.row(o.src_y + y) + static_cast<std::size_t>(o.src_x) * 4;
        for (int x = 0; x < o.width; ++x, dst += 4, src += 4) {
            // Layers are mostly empty or solid: both ends of the weighting give the exact pixel, so skip the sums.
            const unsigned m = src[3];
            if (m == 0) {
                continue;
            }
            if (m == 255) {
                std::memcpy(dst, src, 4);
                continue;
            }
            blend_pixel(dst, src, m);
        }
    }
}

Image blend(const Image& a, const Image& b, double r)
{
    // Both buffers are indexed up to the byte count of `a`, so a smaller `b` would be read past
    // its end.
    require_same_size(a.width(), a.height(), b.width(), b.height(), "blend");
    // Single precision and truncation, as the reference blend computes it.
    const float alpha = static_cast<float>(r);
    Image out(a.width(), a.height());
    const std::uint8_t* pa = a.data();
    const std::uint8_t* pb = b.data();
    std::uint8_t* dst = out.mutable_data();
    const std::size_t n = a.byte_size();
    // From 0 to 1 the result lies between the two bytes and needs no clamp: 10 and 21 at 0.5 give
    // 15.5, stored as 15.
    if (alpha >= 0.0F && alpha <= 1.0F) {
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = static_cast<std::uint8_t>(static_cast<float>(pa[i]) + alpha * static_cast<float>(pb[i] - pa[i]));
        }
    } else {
        // Outside that range the mix extrapolates: 200 and 250 at 2 give 300, stored as 255.
        for (std::size_t i = 0; i < n; ++i) {
            const float v = static_cast<float>(pa[i]) + alpha * static_cast<float>(pb[i] - pa[i]);
            dst[i] = v <= 0.0F ? 0 : (v >= 255.0F ? 255 : static_cast<std::uint8_t>(v));
        }
    }
    return out;
}

namespace
{

/// Calls `inside(px, py)` with each pixel centre of the box's rows and columns that lie in the image, and writes
/// `colour` where it answers true.
template <typename Inside>
void fill_where(Image& image, double x0, double y0, double x1, double y1, Rgba colour, Inside inside)
{
    const int left = std::max(0, static_cast<int>(std::floor(x0)));
    const int top = std::max(0, static_cast<int>(std::floor(y0)));
    // Rounded outward with a column to spare; the extra pixels cost only a test, since `inside`
    // decides by the exact centre.
    const int right = std::min(image.width(), static_cast<int>(std::ceil(x1)) + 1);
    const int bottom = std::min(image.height(), static_cast<int>(std::ceil(y1)) + 1);
    if (left >= right || top >= bottom) {
        return;
    }
    std::uint8_t* data = image.mutable_data();
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* row = data + static_cast<std::size_t>(y) * image.width() * 4;
        for (int x = left; x < right; ++x) {
            if (inside(x + 0.5, y + 0.5)) {
                std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
                p[0] = colour.r;
                p[1] = colour.g;
                p[2] = colour.b;
                p[3] = colour.a;
            }
        }
    }
}

} // namespace

void fill_ellipse(Image& image, double x0, double y0, double x1, double y1, Rgba colour)
{
    const double cx = (x0 + x1) / 2.0;
    const double cy = (y0 + y1) / 2.0;
    const double rx = (x1 - x0) / 2.0;
    const double ry = (y1 - y0) / 2.0;
    if (rx <= 0.0 || ry <= 0.0) {
        return;
    }
    // Edges are hard: a pixel is filled whole or not at all. In a box from 0 to 4 both ways, pixel
    // (0, 0) sums to 1.125 and is left out, while pixel (1, 0) sums to 0.625 and is filled.
    fill_where(image, x0, y0, x1, y1, colour, [&](double px, double py) {
        const double dx = (px - cx) / rx;
        const double dy = (py - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    });
}

// Draws the ring between the box's ellipse and one with radii smaller by `width`, cut to the
// angles from `start` to `end`. Both are degrees compared with an angle from 0 to 360, so `start`
// must not exceed `end`; 0 to 180 is the lower half.
void draw_arc(
    Image& image, double x0, double y0, double x1, double y1, double start, double end, Rgba colour, double width)
{
    const double cx = (x0 + x1) / 2.0;
    const double cy = (y0 + y1) / 2.0;
    const double rx = (x1 - x0) / 2.0;
    const double ry = (y1 - y0) / 2.0;
    if (rx <= 0.0 || ry <= 0.0 || width <= 0.0) {
        return;
    }
    const double irx = rx - width;
    const double iry = ry - width;
    fill_where(image, x0, y0, x1, y1, colour, [&](double px, double py) {
        const double dx = px - cx;
        const double dy = py - cy;
        if ((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry) > 1.0) {
            return false;
        }
        // A stroke at least as wide as a radius leaves no inner ellipse, so the shape becomes a
        // filled sector.
        if (irx > 0.0 && iry > 0.0 && (dx / irx) * (dx / irx) + (dy / iry) * (dy / iry) < 1.0) {
            return false;
        }
        // Image y grows downward, so atan2 already measures clockwise from the positive x axis.
        double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
        // atan2 reports the upper half as negative: straight up is -90 and becomes 270.
        if (angle < 0.0) {
            angle += 360.0;
        }
        return angle >= start && angle <= end;
    });
}

} // namespace velquin::render
