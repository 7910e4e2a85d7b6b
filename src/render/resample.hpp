#pragma once
// Resampling: resize, rotate, Gaussian blur and mesh warp. The arithmetic (kernels, fixed-point rounding,
// premultiplied alpha, edge handling) follows Pillow's published algorithms step by step so that frames match
// the reference artwork pipeline pixel for pixel.

#include "render/image.hpp"

#include <array>
#include <span>

namespace velquin::render
{

enum class ResampleFilter {
    bicubic, ///< cubic convolution with a = -0.5, support 2
    lanczos, ///< windowed sinc with a = 3, support 3
};

/// Converts straight RGBA to premultiplied (colour = colour * alpha / 255, rounded).
Image premultiply(const Image& image);
/// Converts premultiplied RGBA back to straight alpha (colour = 255 * colour / alpha, truncated; alpha 0 and 255
/// leave the colour as it is).
Image unpremultiply(const Image& image);

/// Scales a straight-alpha RGBA image to width x height, resampling premultiplied colour so transparent pixels
/// do not bleed into edges. Two separable passes; when shrinking the kernel widens by the scale factor.
/// The same size returns the image itself. Throws std::invalid_argument for a size below 1.
Image resize(const Image& image, int width, int height, ResampleFilter filter);
/// As resize, on the channels as given (no alpha conversion), e.g. for premultiplied data.
Image resize_channels(const Image& image, int width, int height, ResampleFilter filter);

/// Rotates counter-clockwise by `degrees` about the centre with bicubic sampling, enlarging the canvas so the
/// whole picture fits; new area is transparent. Multiples of 90 degrees are exact pixel moves.
Image rotate_expand(const Image& image, double degrees);

/// Gaussian blur with standard deviation `radius` pixels, approximated by three box blurs per direction
/// (extended box radii, edge pixels repeated). All four channels are blurred as they are.
Image gaussian_blur(const Image& image, double radius);
GrayImage gaussian_blur(const GrayImage& image, double radius);
void gaussian_blur_in_place(GrayImage& image, double radius);

/// One cell of a mesh warp: the output rectangle and the source quadrilateral's corners as x, y pairs in the
/// order top-left, bottom-left, bottom-right, top-right.
struct MeshCell {
    Box box;
    std::array<double, 8> quad{};
};

/// Fills a width x height transparent canvas cell by cell: every output pixel centre in a cell's box is mapped
/// bilinearly onto the cell's quadrilateral and sampled there with bicubic interpolation; a centre that falls
/// outside the source becomes transparent. Later cells overwrite earlier ones where boxes overlap.
/// Straight RGBA in and out, sampled on premultiplied colour.
Image mesh_warp(const Image& image, int width, int height, std::span<const MeshCell> cells);
/// As mesh_warp on already premultiplied input, giving premultiplied output (callers that warp one picture
/// every frame premultiply it once).
Image mesh_warp_premultiplied(const Image& premultiplied, int width, int height, std::span<const MeshCell> cells);

} // namespace velquin::render
