#pragma once
// Per-pixel image operations the renderers build on (compositing, masks, channel access). Their rounding matches
// the image library the artwork pipeline was tuned with, so frames are reproducible to the last bit.
// Resizing, rotation, blur and mesh warp live in resample.hpp.

#include "render/image.hpp"

#include <array>
#include <functional>
#include <optional>

namespace velquin::render
{

/// Cuts out `box`; parts of the box outside the image come out as (0, 0, 0, 0).
/// Throws std::invalid_argument when right < left or bottom < top.
Image crop(const Image& image, Box box);

/// Smallest box holding every pixel whose alpha is non-zero; nullopt when there is none.
std::optional<Box> alpha_bounding_box(const Image& image);
/// Smallest box holding every non-zero pixel; nullopt when there is none.
std::optional<Box> bounding_box(const GrayImage& image);
/// Smallest box holding every pixel with any non-zero channel (transparent pixels may still carry colour, which a
/// blend can bring back); nullopt when every byte is zero.
std::optional<Box> content_bounding_box(const Image& image);

/// Left-right flip.
Image mirror(const Image& image);

/// Draws `source` over `destination` with its top-left corner at (left, top) using source-over on straight
/// alpha; whatever falls outside the destination is cut off (negative positions allowed).
void alpha_composite(Image& destination, const Image& source, int left, int top);

/// Copies `source` into `destination` at (left, top) weighted per pixel by `mask` (same size as the source):
/// out = (src * m + dst * (255 - m)) / 255, rounded, on all four channels. Clipped like alpha_composite.
void masked_paste(Image& destination, const Image& source, int left, int top, const GrayImage& mask);
/// masked_paste with the source's own alpha as the mask.
void masked_paste_self(Image& destination, const Image& source, int left, int top);

/// a * (1 - r) + b * r per channel, all four, truncated; `r` is taken in single precision.
/// Throws std::invalid_argument when the sizes differ.
Image blend(const Image& a, const Image& b, double r);
/// a * m / 255 + b * (1 - m / 255) per channel, all four, rounded. Throws std::invalid_argument on size mismatch.
Image composite(const Image& a, const Image& b, const GrayImage& mask);
/// |a - b| per channel, all four. Throws std::invalid_argument on size mismatch.
Image difference(const Image& a, const Image& b);

/// Luminance L = 0.299 R + 0.587 G + 0.114 B in 16-bit fixed point, rounded; alpha ignored.
GrayImage grey(const Image& image);
/// clamp(a - b, 0, 255) per pixel. Throws std::invalid_argument on size mismatch.
GrayImage subtract(const GrayImage& a, const GrayImage& b);
/// Replaces each value v by f(v) clamped to 0-255 (f is called once per possible value).
GrayImage value_map(const GrayImage& image, const std::function<int(int)>& f);

/// 255 where the alpha is at least `threshold`, 0 elsewhere.
GrayImage alpha_mask_at_least(const Image& image, int threshold);

/// Drawing, as the puppet renderer's overlays need it: the colour (alpha included) is written into every pixel
/// whose centre lies inside the shape, with no blending and no anti-aliasing (overlays are drawn large and scaled
/// down for smooth edges). Boxes are (x0, y0, x1, y1) in pixel coordinates; parts outside the image are cut off.
/// The ellipse filling the box.
void fill_ellipse(Image& image, double x0, double y0, double x1, double y1, Rgba colour);
/// The outline band of the box's ellipse, `width` pixels wide inward, between two angles in degrees measured
/// clockwise from the positive x axis (start <= angle <= end).
void draw_arc(
    Image& image, double x0, double y0, double x1, double y1, double start, double end, Rgba colour, double width);

/// Channel access.
GrayImage alpha_channel(const Image& image);
std::array<GrayImage, 4> split_channels(const Image& image);
/// Throws std::invalid_argument when the four channels differ in size.
Image merge_channels(const std::array<GrayImage, 4>& channels);
Image with_alpha(const Image& image, std::uint8_t alpha);

} // namespace velquin::render
