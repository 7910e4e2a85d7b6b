#pragma once
// Per-pixel image operations the renderers build on (cropping, bounding boxes, compositing, blending, drawing). Their
// rounding matches the image library the artwork pipeline was tuned with, so frames are reproducible to the last bit.
// Resizing, rotation, blur and mesh warp live in resample.hpp.

#include "render/image.hpp"

#include <optional>

namespace velquin::render
{

/// Cuts out `box`; parts of the box outside the image come out as (0, 0, 0, 0).
/// Throws std::invalid_argument when right < left or bottom < top.
Image crop(const Image& image, Box box);

/// Smallest box holding every pixel whose alpha is non-zero; nullopt when there is none.
std::optional<Box> alpha_bounding_box(const Image& image);
/// Smallest box holding every pixel with any non-zero channel (transparent pixels may still carry colour, which a
/// blend can bring back); nullopt when every byte is zero.
std::optional<Box> content_bounding_box(const Image& image);

/// Left-right flip.
Image mirror(const Image& image);

/// Draws `source` over `destination` with its top-left corner at (left, top) using source-over on straight
/// alpha; whatever falls outside the destination is cut off (negative positions allowed).
void alpha_composite(Image& destination, const Image& source, int left, int top);

/// Copies `source` into `destination` at (left, top) weighted per pixel by the source's own alpha m:
/// out = (src * m + dst * (255 - m)) / 255, rounded, on all four channels. Clipped like alpha_composite.
void masked_paste_self(Image& destination, const Image& source, int left, int top);

/// a * (1 - r) + b * r per channel, all four, truncated; `r` is taken in single precision.
/// Throws std::invalid_argument when the sizes differ.
Image blend(const Image& a, const Image& b, double r);

/// Drawing, as the puppet renderer's overlays need it: the colour (alpha included) is written into every pixel
/// whose centre lies inside the shape, with no blending and no anti-aliasing (overlays are drawn large and scaled
/// down for smooth edges). Boxes are (x0, y0, x1, y1) in pixel coordinates; parts outside the image are cut off.
/// The ellipse filling the box.
void fill_ellipse(Image& image, double x0, double y0, double x1, double y1, Rgba colour);
/// The outline band of the box's ellipse, `width` pixels wide inward, between two angles in degrees measured
/// clockwise from the positive x axis (start <= angle <= end).
void draw_arc(
    Image& image, double x0, double y0, double x1, double y1, double start, double end, Rgba colour, double width);

} // namespace velquin::render
