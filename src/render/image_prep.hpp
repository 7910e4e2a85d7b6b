#pragma once
// Artwork preparation shared by every renderer: alpha clean-up, trimming, scaling to the figure height, the
// stage size, vertical shifts, and the hard colour-keyed frame of the plain window. All are pure functions of
// their arguments.

#include "render/image.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velquin::render
{

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// The image cropped to its alpha bounding box; the input itself when no pixel has alpha.
Image _crop_non_empty_area(const Image& image);

/// Reads the value of the `PET_KEEP_SOFT_ALPHA` switch (start-up reads the variable): after trimming and lower-casing,
/// "1", "y", "on", "yes", "true" are true; anything else, or nullptr (unset), is false.
bool keep_soft_alpha_switch(const char* value);
inline bool keep_soft_alpha_switch(const std::optional<std::string>& value)
{
    return keep_soft_alpha_switch(value ? value->c_str() : nullptr);
}

/// Cleans the alpha channel. keep_soft true: alpha below `min_alpha` becomes 0, the rest stays. keep_soft false:
/// alpha below 80 becomes 0, the rest 255 (hard edges), whatever `min_alpha` is. Colour channels are untouched;
/// the result is a new image.
Image _remove_soft_alpha(const Image& image, int min_alpha, bool keep_soft);

/// Clears (alpha 0, colour kept) translucent pixels that would show as a dark halo: a < 22, or mean colour
/// below 42 with a < 190, or mean colour below 80 with a < 110. Opaque and fully transparent pixels stay.
/// Returns the input image itself (same buffer and generation) when no pixel changed.
Image _remove_dark_alpha_fringe(const Image& image);
/// The same clean-up in place on `count` RGBA pixels, for callers that build a frame row by row.
void clear_dark_alpha_fringe(std::uint8_t* pixels, std::size_t count);

/// "#rrggbb" (trimmed, either letter case) to a colour; `fallback` for anything else.
Rgb _parse_hex_rgb(std::string_view text, Rgb fallback = {1, 2, 3});

/// The fully opaque frame a colour-keyed window shows: the frame's colour where its alpha reaches the
/// threshold (clamped to 1-254), the key colour `chroma` (default #010203 on a bad text) everywhere else.
Image _chroma_key_image(const Image& image, std::string_view chroma = "#010203", int alpha_threshold = 145);

/// Lanczos resize to `target_height` keeping the aspect ratio (width rounded half to even, at least 1), then
/// `_remove_dark_alpha_fringe`. An image of height 0 comes back unchanged.
/// Throws std::invalid_argument when target_height is below 1.
Image _resize_height(const Image& image, int target_height);

/// (stage width, stage height) for a figure: width + 8 but at least 72, and 12 % extra height for bobbing.
std::pair<int, int> _build_stage(int figure_width, int figure_height);
/// The stage of a figure drawn at `pixel_ratio` device pixels per logical pixel, estimated from its own size: the
/// logical figure's stage, scaled, so the margins keep their logical size. The figure's width may round either
/// way at another size; where the logical stage is known, `scaled_stage` of it is exact.
std::pair<int, int> _build_stage(int figure_width, int figure_height, double pixel_ratio);
/// A logical stage in device pixels.
std::pair<int, int> scaled_stage(std::pair<int, int> logical_stage, double pixel_ratio);

/// The image moved down by `offset` pixels (up when negative) inside its own frame; rows pushed past the edge
/// are lost, new rows are transparent. Offset 0 returns the image itself.
Image _shift_rgba_canvas(const Image& image, int offset);

} // namespace velquin::render
